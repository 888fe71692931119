// The entry ket-studio finds in the module of every show built with ket_add_show
// (cmake/show.cmake): the show's name from the helper's arguments, its operations from the
// show's own DescribeShow() (showprogram/show_program.h), the same the program plays.
#include "show/show_module.h"
#include "showprogram/show_program.h"

extern "C" __attribute__((visibility("default"))) const ket::ShowModuleInfo* ket_show_module() {
  static const ket::ShowModuleInfo info{ket::kShowModuleVersion, KET_SHOW_NAME,
                                        [] { return ket::DescribeShow().Operations; }};
  return &info;
}
