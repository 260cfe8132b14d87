#pragma once
// The companion restart of the running program: its notice is an information box.
#include <filesystem>
#include <optional>

#include "gui/controller.h"

namespace lg4c {

class PlotwellRestarter : public CompanionRestarter {
 public:
  // `plotwell`: the companion's program file as plotwellPath() found it at start-up.
  explicit PlotwellRestarter(std::optional<std::filesystem::path> plotwell) : plotwell_(std::move(plotwell)) {}
  void RestartPlotwell() override;
  bool knowsProgram() const override { return plotwell_.has_value(); }

 private:
  std::optional<std::filesystem::path> plotwell_;
};

}  // namespace lg4c
