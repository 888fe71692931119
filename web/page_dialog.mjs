// The program's two classic windows as the page's own: the start dialog, its template's
// controls as form controls placed in dialog units, and the message box with its OK button.
// Both wait for the viewer: the dialog hands the program one command at a time (a control's
// id, the default button's for Enter, Command.Cancel for Escape), the box its dismissal.
import { Command, ControlKind, DialogUnit } from './page_constants.mjs';
import { fitWindow } from './page_fit.mjs';

const $ = (id) => document.getElementById(id);

const pixelsX = (units) => Math.round(units * DialogUnit.PixelsX);
const pixelsY = (units) => Math.round(units * DialogUnit.PixelsY);

// A control's frame in dialog units, as custom properties the style sheet places it by (the
// stacked layout ignores them).
function place(element, x, y, width, height) {
  element.style.setProperty('--x', pixelsX(x) + 'px');
  element.style.setProperty('--y', pixelsY(y) + 'px');
  element.style.setProperty('--w', pixelsX(width) + 'px');
  element.style.setProperty('--h', pixelsY(height) + 'px');
}

// `onGesture` hears every click or key the windows take: the gesture browsers want before
// they start the sound.
export function createWindows({ onGesture }) {
  const dialog = $('dialog');
  const body = $('dialog-body');
  const box = $('box');
  let message = null; // the last message box: { caption, text }
  let checks = {}; // each radio button's state as the program last set it, by its text
  let boxAnswer = null;
  let commands = []; // commands not yet taken by the program
  let commandWaiter = null;
  let defaultId = 0;
  const radios = new Map(); // id -> { input, text }
  let lastGroup = null;
  let fitted = false;

  function closeBox() {
    if (!boxAnswer) return;
    box.hidden = true;
    const answer = boxAnswer;
    boxAnswer = null;
    answer();
  }
  $('box-ok').addEventListener('click', closeBox);

  function sendCommand(id) {
    onGesture();
    if (commandWaiter) {
      const waiter = commandWaiter;
      commandWaiter = null;
      waiter(id);
    } else {
      commands.push(id);
    }
  }

  return {
    get message() { return message; },
    get checks() { return checks; },
    // A fresh run: nothing said, nothing checked.
    reset() {
      message = null;
      checks = {};
    },
    fit() {
      fitWindow(dialog);
      fitWindow(box);
    },

    // Takes a key while a window is up (true), else leaves it to the show (false).
    handleKey(event) {
      if (boxAnswer) {
        if (event.key === 'Enter' || event.key === 'Escape' || event.key === ' ') {
          event.preventDefault();
          closeBox();
        }
        return true;
      }
      if (dialog.hidden) return false;
      if (event.key === 'Enter') {
        event.preventDefault();
        sendCommand(defaultId);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        sendCommand(Command.Cancel);
      }
      return true;
    },

    messageBox(caption, text) {
      message = { caption, text };
      $('box-caption').textContent = caption;
      $('box-text').textContent = text;
      box.hidden = false;
      fitWindow(box);
      $('box-ok').focus();
      return new Promise((resolve) => { boxAnswer = resolve; });
    },

    open(caption, width, height) {
      commands = [];
      radios.clear();
      checks = {};
      lastGroup = null;
      fitted = false;
      $('dialog-caption').textContent = caption;
      body.replaceChildren();
      body.style.setProperty('--w', pixelsX(width) + 'px');
      body.style.setProperty('--h', pixelsY(height) + 'px');
      dialog.hidden = false;
    },

    control(kind, id, group, text, x, y, width, height) {
      let element;
      if (kind === ControlKind.AutoRadioButton) { // the program keeps its group's state
        element = document.createElement('label');
        const input = document.createElement('input');
        input.type = 'radio';
        // One name per group gives the browser's own keys: Tab reaches a group once, at its
        // checked button, and the arrows check the next one (through the click below).
        input.name = 'ket-group-' + group;
        input.dataset.id = id;
        // The browser checks the button and unchecks the rest of its group as the program
        // will; the program's answer (check) then has the last word. (Cancelling the click
        // instead would make the browser put the old state back after the program has set
        // the new one.)
        input.addEventListener('click', () => sendCommand(id));
        element.append(input, text);
        if (lastGroup !== null && group !== lastGroup) element.classList.add('group-start');
        lastGroup = group;
        radios.set(id, { input, text });
      } else { // a push button; the default one is the one Enter presses
        element = document.createElement('button');
        element.type = 'button';
        element.textContent = text;
        if (kind === ControlKind.DefaultPushButton) element.classList.add('default');
        element.addEventListener('click', () => sendCommand(id));
      }
      element.classList.add('control');
      element.dataset.id = id;
      place(element, x, y, width, height);
      body.append(element);
    },

    picture(x, y, width, height, rgba, pictureWidth, pictureHeight) {
      const canvas = document.createElement('canvas');
      canvas.width = pictureWidth;
      canvas.height = pictureHeight;
      canvas.className = 'control banner';
      canvas.getContext('2d').putImageData(
        new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                      pictureWidth, pictureHeight), 0, 0);
      // Centred in the control's frame, at its own size.
      const frameX = pixelsX(x);
      const frameY = pixelsY(y);
      const frameW = pixelsX(width);
      const frameH = pixelsY(height);
      canvas.style.setProperty('--x', frameX + Math.floor((frameW - pictureWidth) / 2) + 'px');
      canvas.style.setProperty('--y', frameY + Math.floor((frameH - pictureHeight) / 2) + 'px');
      canvas.style.setProperty('--w', pictureWidth + 'px');
      canvas.style.setProperty('--h', pictureHeight + 'px');
      body.append(canvas);
    },

    check(id, checked) {
      const radio = radios.get(id);
      if (!radio) return;
      radio.input.checked = checked;
      checks[radio.text] = checked;
    },

    next(newDefaultId) {
      defaultId = newDefaultId;
      if (!fitted) { // every control is in place now
        fitted = true;
        fitWindow(dialog);
      }
      const focusTarget = body.querySelector('button.default');
      if (focusTarget && !dialog.contains(document.activeElement)) focusTarget.focus();
      if (commands.length) return Promise.resolve(commands.shift());
      return new Promise((resolve) => { commandWaiter = resolve; });
    },

    close() {
      dialog.hidden = true;
      body.replaceChildren();
      radios.clear();
    },
  };
}
