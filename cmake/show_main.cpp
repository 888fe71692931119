// The entry of every show built with ket_add_show (cmake/show.cmake): the show's name and
// its music's file name come from the helper's arguments, its content from the show's own
// DescribeShow() (showprogram/show_program.h).
#include "common/command_line.h"
#include "showprogram/show_program.h"

int main(int argc, char** argv) {
  return ket::RunShowProgram(ket::DescribeShow(), KET_SHOW_NAME, KET_SHOW_MUSIC,
                             ket::ProgramArguments(argc, argv));
}
