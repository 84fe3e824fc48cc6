#include "driver/outputs.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "platform/replace.h"
#include "stats/spool.h"

namespace harvane::driver {

namespace {

// Whether `output` names the spool of a node of the statistics file
// `statsPath`: a name of the spool's form, the node read from it, that
// names the same file as that node's spool.
bool namesASpool(const std::string& output, const std::string& statsPath) {
  static const std::string kSuffix = ".spool";
  if (output.size() <= kSuffix.size() || output.compare(output.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return false;
  }
  const std::size_t digitsEnd = output.size() - kSuffix.size();
  std::size_t digits = digitsEnd;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(output[digits - 1])) && digitsEnd - digits < 6) --digits;
  if (digits == digitsEnd) return false;
  const long node = std::stol(output.substr(digits, digitsEnd - digits));
  if (node > std::numeric_limits<std::int16_t>::max()) return false;
  return platform::samePath(output, stats::spoolPath(statsPath, static_cast<std::int16_t>(node)));
}

}  // namespace

std::optional<std::string> clashOf(const std::string& output, const std::vector<KeptFile>& kept) {
  for (const KeptFile& k : kept) {
    if (k.spools ? namesASpool(output, k.path) : platform::samePath(output, k.path)) return k.what;
  }
  return std::nullopt;
}

std::vector<std::string> leaveOutClashes(Extensions& extensions, std::vector<KeptFile> kept) {
  if (extensions.history) kept.push_back({extensions.history->file, "the history file " + extensions.history->file});
  // Every template is kept before any output is looked at: a later
  // bulletin's template is read after an earlier bulletin is rendered.
  auto templateOf = [](const views::OutputSettings& o) {
    return KeptFile{*o.templatePath, "the template of [" + o.name + "]"};
  };
  for (const auto& b : extensions.bulletins) {
    if (b.templatePath) kept.push_back(templateOf(b));
  }
  if (extensions.page && extensions.page->templatePath) kept.push_back(templateOf(*extensions.page));

  std::vector<std::string> problems;
  // True when the output may be written; the output is kept from later ones.
  auto keep = [&](const std::string& output, const std::string& section) {
    if (const auto what = clashOf(output, kept)) {
      problems.push_back("harvane: " + output + ": not written: it names " + *what);
      return false;
    }
    kept.push_back({output, "the output of [" + section + "] too"});
    return true;
  };
  std::vector<views::OutputSettings> bulletins;
  for (auto& b : extensions.bulletins) {
    if (keep(b.outputPath, b.name)) bulletins.push_back(std::move(b));
  }
  extensions.bulletins = std::move(bulletins);
  if (extensions.page && !keep(extensions.page->outputPath, extensions.page->name)) extensions.page.reset();
  if (extensions.metrics && !keep(extensions.metrics->file, "metrics")) extensions.metrics.reset();
  return problems;
}

}  // namespace harvane::driver
