// The start dialog of the Windows programs under Wine: a dialog of Windows' own dialog
// manager (class #32770) holding the template's standard controls, as ket-dialog-probe.exe
// reads them from outside through the system's calls; its keys and clicks; the mode it
// chooses, as the desktop tests' show (built for Windows, the same platform as ket.exe)
// reports the frame it draws; and the dialog at 96 and 192 dots per inch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';
import { exe, sleep, sourceDir, wineSuite } from './support.mjs';

// Wine leaves a window's frame to the window manager, and these tests run without one; told
// not to, it draws caption and close box itself, as Windows does.
const x11Driver = 'HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver';
const desktop = 'HKEY_CURRENT_USER\\Control Panel\\Desktop';
const colours = 'HKEY_CURRENT_USER\\Control Panel\\Colors';
const suite = wineSuite('dialog', (work, wine) => {
  // The show plays vorn.it from its folder and runs until Escape.
  copyFileSync(path.join(sourceDir, 'assets/vorn.it'), path.join(work, 'vorn.it'));
  wine.setRegistry(x11Driver, 'Decorated', 'REG_SZ', 'N');
}, (work, wine) => {
  wine.deleteRegistry(x11Driver, 'Decorated');
  wine.setRegistry(desktop, 'LogPixels', 'REG_DWORD', 96);
});
const { wine } = suite;

// The template: ids, classes, texts, styles (visible children, WS_GROUP and WS_TABSTOP as
// given, BS_DEFPUSHBUTTON, BS_AUTORADIOBUTTON, SS_BITMAP | SS_CENTERIMAGE) and places in
// dialog units, in tab order. An unchecked radio button loses WS_TABSTOP, so Tab enters its
// group at the checked one: "24bpp" has none while "32bpp" is checked; "320x240", alone in its
// group, keeps it.
const template = [
  { id: 1004, class: 'Button', text: 'START', style: 0x50010001, x: 124, y: 85, width: 50, height: 16 },
  { id: 1000, class: 'Button', text: '32bpp', style: 0x50030009, x: 7, y: 70, width: 48, height: 15 },
  { id: 1001, class: 'Button', text: '24bpp', style: 0x50000009, x: 7, y: 86, width: 42, height: 15 },
  { id: 1006, class: 'Button', text: '320x240', style: 0x50030009, x: 58, y: 87, width: 47, height: 14 },
  { id: -1, class: 'Static', text: 'ket', style: 0x5000020E, x: 7, y: 7, width: 167, height: 62 },
];

// What the probe says of the dialog: { dialog, controls } with every key=value of its lines.
function parseProbe(text) {
  const record = (line) => {
    const fields = {};
    for (const [, key, quoted, plain] of line.matchAll(/(\w+)=(?:"([^"]*)"|(\S+))/g)) {
      fields[key] = quoted !== undefined ? quoted : (/^-?\d+$/.test(plain) ? Number(plain)
        : /^0x[0-9A-F]+$/i.test(plain) ? Number(plain) : plain);
    }
    return fields;
  };
  const lines = text.split('\n');
  const dialog = lines.find((line) => line.startsWith('dialog '));
  if (!dialog) return null;
  const [width, height] = record(dialog).client.split('x').map(Number);
  return {
    dialog: { ...record(dialog), width, height },
    controls: lines.filter((line) => line.startsWith('control ')).map(record),
  };
}

function probe() {
  const run = wine.run(exe('ket-dialog-probe'), ['30'], { cwd: suite.work });
  return run.status === 0 ? parseProbe(run.stdout) : null;
}

const focused = (seen) => seen.controls.find((c) => c.focus === 1)?.id;

// Starts the show and waits for its dialog: { show, seen (the probe's record), window }.
async function openDialog() {
  const show = wine.launch(exe('ket-windows-show-probe'), [], { cwd: suite.work });
  const seen = probe();
  if (!seen) show.kill();
  assert.ok(seen, `the dialog appears:\n${show.stderr()}`);
  const window = await wine.window('ket');
  assert.ok(window, 'its window is on the X display');
  spawnSync('xdotool', ['windowfocus', '--sync', window], { env: wine.env, timeout: 5000 });
  await sleep(300);
  return { show, seen, window };
}

// The mode of the show's first frame ("640x480 at 32 bits"), once the dialog has ended; the
// show is then ended with Escape.
async function chosenMode(show) {
  let mode = null;
  for (let i = 0; i < 120 && !mode; ++i) {
    mode = (show.stdout().match(/^first frame (\d+x\d+ at \d+ bits)$/m) || [])[1];
    if (!mode) await sleep(250);
  }
  const window = await wine.window('ket', 5000);
  if (window) wine.key(window, 'Escape');
  const end = await show.wait(30_000);
  assert.equal(end.status, 0, end.stderr);
  return mode;
}

function press(key) {
  spawnSync('xdotool', ['key', '--clearmodifiers', key], { env: wine.env });
}

test('the dialog is a Windows dialog with the template\'s controls, texts and accessible names',
  async (t) => {
    const { show, seen } = await openDialog();
    t.after(show.kill);
    assert.equal(seen.dialog.class, '#32770');
    assert.equal(seen.dialog.text, 'ket');
    // Popup, caption, system menu, modal frame, font given (the system adds WS_VISIBLE and
    // DS_3DLOOK).
    assert.equal((seen.dialog.style & 0x80C800C0) >>> 0, 0x80C800C0);
    assert.equal(seen.controls.length, template.length, JSON.stringify(seen.controls));
    // Dialog units from the client area: 181 x 108 of them.
    const unitX = seen.dialog.width / 181;
    const unitY = seen.dialog.height / 108;
    const picture = seen.controls[4];
    template.forEach((expected, i) => {
      const control = seen.controls[i];
      const what = `${expected.text}: ${JSON.stringify(control)}`;
      for (const key of ['id', 'class', 'text', 'style']) assert.equal(control[key], expected[key], what);
      // The name a screen reader says is the control's own text.
      assert.equal(control.name, expected.text, what);
      // Places relative to the picture's and sizes, in whole pixels of the dialog's units.
      const near = (pixels, units, unit) => Math.abs(pixels - units * unit) <= 1.5;
      assert.ok(near(control.x - picture.x, expected.x - 7, unitX), `x of ${what}`);
      assert.ok(near(control.y - picture.y, expected.y - 7, unitY), `y of ${what}`);
      assert.ok(near(control.width, expected.width, unitX), `width of ${what}`);
      assert.ok(near(control.height, expected.height, unitY), `height of ${what}`);
    });
    // WM_INITDIALOG: "32bpp" checked, the others not; the focus on START; the banner set.
    assert.deepEqual(seen.controls.slice(0, 4).map((c) => c.checked), [0, 1, 0, 0]);
    assert.equal(focused(seen), 1004);
    assert.equal(picture.image, 1);

    // Escape, Alt+F4 and a click on the close box send the cancel command, which leaves it
    // open.
    press('Escape');
    await sleep(500);
    press('alt+F4');
    await sleep(500);
    const [closeX, closeY] = seen.dialog.close.split(',').map(Number);
    assert.ok(closeX >= 0, `the caption has a close box: ${seen.dialog.close}`);
    spawnSync('xdotool', ['mousemove', String(closeX), String(closeY), 'click', '1'], { env: wine.env });
    await sleep(1000);
    const still = probe();
    assert.ok(still, 'the dialog is still open');
    assert.equal(still.dialog.text, 'ket');
    assert.ok(!/first frame/.test(show.stdout()), show.stdout());
    press('Return');
    assert.equal(await chosenMode(show), '640x480 at 32 bits');
  });

// The dialog manager's keys: Tab and Shift+Tab go round the tab stops, START, the
// "32bpp"/"24bpp" group (entered at its checked button) and "320x240", checked or not; the
// arrows move within a group and check the button they reach; Space presses the focused
// control, and "320x240" stays checked when pressed again; Enter presses START wherever the
// focus is.
test('the keyboard: Tab order, arrows, Space and Enter', async (t) => {
  const cases = [
    { keys: ['Tab', 'Tab', 'Tab', 'shift+Tab', 'shift+Tab', 'shift+Tab'],
      focus: [1000, 1006, 1004, 1006, 1000, 1004], end: 'Return', mode: '640x480 at 32 bits' },
    { keys: ['Tab', 'Down', 'Tab', 'shift+Tab'], focus: [1000, 1001, 1006, 1001],
      end: 'Return', mode: '640x480 at 24 bits' },
    { keys: ['Tab', 'Down', 'Up'], focus: [1000, 1001, 1000], end: 'Return', mode: '640x480 at 32 bits' },
    { keys: ['Tab', 'Down', 'space'], focus: [1000, 1001, 1001], end: 'Return', mode: '640x480 at 24 bits' },
    // "320x240" checked by Space, from either side, and still reached and checked after.
    { keys: ['Tab', 'Tab', 'space', 'Tab', 'shift+Tab'], focus: [1000, 1006, 1006, 1004, 1006],
      end: 'Return', mode: '320x240 at 32 bits' },
    { keys: ['shift+Tab', 'space', 'space', 'shift+Tab', 'Down', 'Tab'],
      focus: [1006, 1006, 1006, 1000, 1001, 1006], end: 'Return', mode: '320x240 at 24 bits' },
    // Enter presses START from a radio button too.
    { keys: ['Tab', 'Down'], focus: [1000, 1001], end: 'KP_Enter', mode: '640x480 at 24 bits' },
    { keys: ['shift+Tab', 'space'], focus: [1006, 1006], end: 'KP_Enter', mode: '320x240 at 32 bits' },
    // Round to START, which Space presses.
    { keys: ['Tab', 'Tab', 'Tab'], focus: [1000, 1006, 1004], end: 'space', mode: '640x480 at 32 bits' },
  ];
  for (const c of cases) {
    const { show } = await openDialog();
    t.after(show.kill);
    const seen = [];
    for (const key of c.keys) {
      press(key);
      await sleep(200);
      seen.push(focused(probe()));
    }
    assert.deepEqual(seen, c.focus, c.keys.join(' '));
    press(c.end);
    assert.equal(await chosenMode(show), c.mode, c.keys.join(' '));
  }
});

test('clicking the controls gives the chosen mode', async (t) => {
  const cases = [
    { clicks: ['24bpp', '320x240', 'START'], mode: '320x240 at 24 bits' },
    { clicks: ['24bpp', '32bpp', 'START'], mode: '640x480 at 32 bits' },
    // "320x240" is alone in its group: a second click leaves it checked.
    { clicks: ['320x240', '320x240', 'START'], mode: '320x240 at 32 bits' },
    // The picture is no button.
    { clicks: ['ket', '24bpp', 'START'], mode: '640x480 at 24 bits' },
  ];
  for (const c of cases) {
    const { show, seen } = await openDialog();
    t.after(show.kill);
    for (const text of c.clicks) {
      const control = seen.controls.find((k) => k.text === text);
      const x = control.x + Math.floor(control.width / 2);
      const y = control.y + Math.floor(control.height / 2);
      spawnSync('xdotool', ['mousemove', String(x), String(y), 'click', '1'], { env: wine.env });
      await sleep(300);
    }
    assert.equal(await chosenMode(show), c.mode, c.clicks.join(', '));
  }
});

// Windows' DPI setting (LogPixels) scales the dialog's font and so its units: at 192 dots per
// inch everything is about twice the size, the banner included, which fills its control.
test('the dialog at 96 and 192 dots per inch', async (t) => {
  const seenAt = {};
  const banners = {};
  for (const dpi of [96, 192]) {
    wine.setRegistry(desktop, 'LogPixels', 'REG_DWORD', dpi);
    const { show, seen, window } = await openDialog();
    t.after(show.kill);
    seenAt[dpi] = seen;
    const frame = wine.geometry(window);
    const shot = path.join(process.env.KET_WINDOWS_SHOTS || suite.work, `windows-start-dialog-${dpi}.png`);
    wine.screenshot(shot, { x: frame.x, y: frame.y, width: frame.width, height: frame.height });
    // The banner drawn: from its first to its last pixel along the middle row and column of
    // its control, the pixels that are not the dialog's face colour around it (its edges are
    // dark).
    const picture = seen.controls[4];
    const line = (x, y, width, height) => execFileSync('convert',
      [shot, '-crop', `${width}x${height}+${x - frame.x}+${y - frame.y}`, '+repage', '-depth', '8', 'rgb:-']);
    const face = line(picture.x - 3, picture.y, 1, 1);
    const drawn = (pixels) => {
      const lit = [];
      for (let i = 0; i + 2 < pixels.length; i += 3) {
        if (Math.abs(pixels[i] - face[0]) + Math.abs(pixels[i + 1] - face[1]) +
          Math.abs(pixels[i + 2] - face[2]) > 24) lit.push(i / 3);
      }
      return lit.length ? lit[lit.length - 1] - lit[0] + 1 : 0;
    };
    banners[dpi] = {
      width: drawn(line(picture.x, picture.y + (picture.height >> 1), picture.width, 1)),
      height: drawn(line(picture.x + (picture.width >> 1), picture.y, 1, picture.height)),
    };
    press('Return');
    assert.equal(await chosenMode(show), '640x480 at 32 bits');
  }
  wine.setRegistry(desktop, 'LogPixels', 'REG_DWORD', 96);
  // Twice the size, give or take the rounding of the font's height, which sets the units.
  const twice = (a, b) => Math.abs(b / a - 2) <= 0.1;
  assert.ok(twice(seenAt[96].dialog.width, seenAt[192].dialog.width), JSON.stringify(seenAt));
  assert.ok(twice(seenAt[96].dialog.height, seenAt[192].dialog.height), JSON.stringify(seenAt));
  // The 250 x 100 banner whole at 96 dots per inch, and about twice that at 192.
  assert.ok(Math.abs(banners[96].width - 250) <= 2 && Math.abs(banners[96].height - 100) <= 2,
    JSON.stringify(banners));
  assert.ok(twice(banners[96].width, banners[192].width), JSON.stringify(banners));
  assert.ok(twice(banners[96].height, banners[192].height), JSON.stringify(banners));
  seenAt[96].controls.forEach((control, i) => {
    const large = seenAt[192].controls[i];
    assert.ok(twice(control.width, large.width) && twice(control.height, large.height),
      `${control.text}: ${JSON.stringify([control, large])}`);
  });
});

// The dialog takes its colours from the system's, as high contrast sets them: a dark face
// and light text, read by the dialog manager and the standard controls themselves.
test('the dialog follows the system colours', async (t) => {
  const changed = { ButtonFace: '0 0 0', ButtonText: '255 255 0', WindowText: '255 255 0' };
  const before = Object.fromEntries(Object.keys(changed).map((name) => [name, wine.queryRegistry(colours, name)]));
  t.after(() => {
    for (const [name, value] of Object.entries(before)) {
      if (value) wine.setRegistry(colours, name, value.type, value.data);
      else wine.deleteRegistry(colours, name);
    }
  });
  for (const [name, value] of Object.entries(changed)) wine.setRegistry(colours, name, 'REG_SZ', value);
  const { show, seen, window } = await openDialog();
  t.after(show.kill);
  const frame = wine.geometry(window);
  const shot = path.join(suite.work, 'colours.png');
  wine.screenshot(shot, frame);
  const at = (x, y) => [...execFileSync('convert',
    [shot, '-crop', `1x1+${x - frame.x}+${y - frame.y}`, '+repage', '-depth', '8', 'rgb:-'])];
  // The face beside the banner, and the yellow of "24bpp"'s text somewhere in its label.
  const picture = seen.controls[4];
  assert.deepEqual(at(picture.x - 3, picture.y + 10), [0, 0, 0]);
  const label = seen.controls.find((c) => c.text === '24bpp');
  let yellow = 0;
  for (let x = label.x + 16; x < label.x + label.width; ++x) {
    const [r, g, b] = at(x, label.y + (label.height >> 1));
    if (r > 200 && g > 200 && b < 80) ++yellow;
  }
  assert.ok(yellow > 0, 'the label is drawn in the text colour');
  press('Return');
  assert.equal(await chosenMode(show), '640x480 at 32 bits');
});
