#include "proj/core/LaterSteps.h"

namespace brivak::core {

void LaterSteps::NotInThisBuild(const std::string& part) { log_.Mem(part + ": not in this build"); }

void LaterSteps::RegisterLayouts() { NotInThisBuild("Layouts menu"); }
bool LaterSteps::ApplyHtmlLayout(const std::string&) {
  NotInThisBuild("HTML layouts");
  return false;
}
void LaterSteps::DeleteTemporaryFiles() { NotInThisBuild("HTML layout copies"); }
void LaterSteps::StartPlugins() { NotInThisBuild("Plug-ins"); }
void LaterSteps::UnloadPlugins() {
  NotInThisBuild("Plug-ins");
}
void LaterSteps::ReloadHtmlLayout() { NotInThisBuild("HTML layouts"); }

}  // namespace brivak::core
