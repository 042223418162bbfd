/*
 * Default bodies of the steps this build lacks; each logs one console line, and both plug-in steps
 * share one label.
 */
#include "proj/core/LaterSteps.h"

namespace brivak::core {

void LaterSteps::NotInThisBuild(const std::string& part) { log_.Mem(part + ": not in this build"); }

void LaterSteps::RegisterLayouts() {
  NotInThisBuild("Layouts menu");
}
void LaterSteps::StartPlugins() { NotInThisBuild("Plug-ins"); }
void LaterSteps::UnloadPlugins() {
  NotInThisBuild("Plug-ins");
}

}  // namespace brivak::core
