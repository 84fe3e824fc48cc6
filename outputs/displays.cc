#include "outputs/displays.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/replace.h"
#include "stats/history.h"
#include "views/calendar.h"
#include "views/display_model.h"
#include "views/template_render.h"

namespace harvane::outputs {
namespace {

constexpr std::size_t kMostTemplateBytes = 1 << 20;

views::Formats formatsOf(const views::ShowSettings& show, const views::OutputSettings& output) {
  views::Formats f = show.formats;
  if (output.dateFormat) f.date = *output.dateFormat;
  if (output.timeFormat) f.time = *output.timeFormat;
  return f;
}

// The days the displays look back on, from the history when there is one
// that can be read; otherwise from the ring. A history that cannot be read
// is the history's own failure, told by its append: the displays go on.
views::DisplayWindow windowOf(platform::FileSystem& fs, const config::Extensions& extensions, const stats::StatsFile& file,
                              std::int64_t firstDay, std::int64_t today) {
  if (extensions.history && fs.sizeOf(extensions.history->file)) {
    try {
      auto history = fs.openShared(extensions.history->file);
      return views::historyWindow(*history, firstDay, today);
    } catch (const platform::IoError&) {
    } catch (const stats::HistoryError&) {
    }
  }
  return views::ringWindow(file, firstDay);
}

std::string failure(const platform::IoError& e) { return e.path() + ": " + e.op() + " failed: " + e.reason(); }

}  // namespace

std::string readTemplate(platform::FileSystem& fs, const std::string& path) {
  auto file = fs.openShared(path);
  const std::string text = platform::readAtMost(*file, kMostTemplateBytes);
  if (text.size() > kMostTemplateBytes) throw platform::IoError("read", path, "larger than 1 MiB");
  return text;
}

std::vector<std::string> renderDisplays(platform::FileSystem& fs, const config::Extensions& extensions,
                                        const DisplaySource& source) {
  std::vector<const views::OutputSettings*> outputs;
  for (const auto& b : extensions.bulletins) outputs.push_back(&b);
  if (extensions.page) outputs.push_back(&*extensions.page);
  std::vector<std::string> problems;
  if (outputs.empty()) return problems;
  auto failed = [&](const views::OutputSettings& o, const std::string& what) {
    problems.push_back("harvane: " + o.outputPath + ": not written: " + what);
  };

  // Everything read first; loadStatsFile lets go of its shared lock as it returns.
  std::optional<stats::StatsFile> file;
  std::optional<views::DisplayWindow> window;
  try {
    file = stats::loadStatsFile(fs, source.statsPath, source.lockWait);
    file->newestFirst();  // a refused header is told here, once for each output
    const std::int64_t today = views::floorDiv(static_cast<std::int64_t>(source.now) + source.utcOffset, 86400);
    window = windowOf(fs, extensions, *file, views::displayWindowStart(today), today);
  } catch (const stats::StatsError& e) {
    for (const auto* o : outputs) failed(*o, e.what());
    return problems;
  }

  // Damage within the window would go unseen in what the displays show;
  // the tail is the append's to judge (and may be an entry another run is
  // writing now).
  if (window->skipped.entries > 0) {
    stats::HistorySkipped damage = window->skipped;
    damage.tailBytes = 0;
    problems.push_back("harvane: " + extensions.history->file + ": the displays " + stats::passedOverText(damage));
  }

  // One model for each pair of patterns that the outputs use. Every output
  // is rendered first, then all are replaced together, each directory
  // synced once.
  std::map<std::pair<std::string, std::string>, views::DisplayJson> models;
  // The model as each encoding hands it to templates, made once for the outputs that share them.
  std::map<std::pair<std::pair<std::string, std::string>, views::Encoding>, views::TemplateData> handed;
  std::vector<platform::Replacement> rendered;
  std::vector<const views::OutputSettings*> renderedOutputs;
  for (const auto* o : outputs) {
    try {
      const views::Formats formats = formatsOf(extensions.show, *o);
      auto model = models.find({formats.date, formats.time});
      if (model == models.end()) {
        model = models
                    .emplace(std::make_pair(formats.date, formats.time),
                             views::displayModel(*file, *window, source.now, source.utcOffset, extensions.show, formats))
                    .first;
      }
      const std::string text = o->templatePath ? readTemplate(fs, *o->templatePath)
                                               : std::string(views::builtInPageTemplate());
      const std::string name = o->templatePath ? *o->templatePath : "the built-in page";
      auto data = handed.find({model->first, o->encoding});
      if (data == handed.end()) {
        data = handed.emplace(std::make_pair(model->first, o->encoding), views::TemplateData(model->second, o->encoding))
                   .first;
      }
      rendered.push_back({o->outputPath, views::renderTemplate(data->second, text, name)});
      renderedOutputs.push_back(o);
    } catch (const platform::IoError& e) {
      failed(*o, failure(e));
    } catch (const std::exception& e) {
      // A template's error, or one of the model (memory); the next output may still be made.
      failed(*o, e.what());
    }
  }
  const auto failures = platform::replaceFiles(fs, rendered, source.tag);
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (failures[i]) failed(*renderedOutputs[i], failure(*failures[i]));
  }
  return problems;
}

}  // namespace harvane::outputs
