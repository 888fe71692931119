// ffmpeg.exe as the capture's tests need it, so the Windows process code (a pipe to a
// program found on the PATH, its arguments, its exit status) is tried under Wine without a
// Windows ffmpeg. It writes its output file (the last argument): the arguments it got, one a
// line, then, when its input is "-i pipe:0", the number of bytes read from standard input
// to its end, else the contents of each of its input files in turn (the mux joins the
// reports of the video's run and the sound's). KET_FAKE_FFMPEG_STATUS, when set,
// is its exit status once its input is read, and nothing is written.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return 2;
  std::string report;
  for (const std::string& arg : args) report += "arg: " + arg + "\n";
  std::vector<std::string> inputs;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-i") inputs.push_back(args[i + 1]);
  }
  if (!inputs.empty() && inputs[0] == "pipe:0") {
    _setmode(_fileno(stdin), _O_BINARY);
    unsigned long long bytes = 0;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes += n;
    report += "stdin bytes: " + std::to_string(bytes) + "\n";
  } else {
    for (const std::string& input : inputs) {
      std::FILE* in = std::fopen(input.c_str(), "rb");
      if (in == nullptr) continue;
      char buffer[65536];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) report.append(buffer, n);
      std::fclose(in);
    }
  }
  if (const char* status = std::getenv("KET_FAKE_FFMPEG_STATUS")) return std::atoi(status);
  std::FILE* out = std::fopen(args.back().c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(report.data(), 1, report.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
