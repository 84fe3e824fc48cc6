#include "outputs/displays.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/replace.h"
#include "stats/history.h"
#include "query/calendar.h"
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

std::string failure(const platform::IoError& e) { return e.message(); }

}  // namespace

std::string readTemplate(platform::FileSystem& fs, const std::string& path) {
  auto file = fs.openShared(path);
  const std::string text = platform::readAtMost(*file, kMostTemplateBytes);
  if (text.size() > kMostTemplateBytes) throw platform::IoError("read", path, "larger than 1 MiB");
  return text;
}

bool readHistory(platform::FileSystem& fs, const std::optional<DisplayHistory>& history,
                 const std::function<void(platform::File&)>& read) {
  if (!history || (!history->required && !fs.sizeOf(history->path))) return false;
  try {
    auto file = fs.openShared(history->path);
    read(*file);
    return true;
  } catch (const platform::IoError&) {
    if (history->required) throw;
  } catch (const stats::HistoryError&) {
    if (history->required) throw;
  }
  return false;
}

DisplayInput readDisplayInput(platform::FileSystem& fs, const DisplaySource& source,
                              const std::optional<DisplayHistory>& history) {
  DisplayInput input{stats::loadStatsFile(fs, source.statsPath, source.lockWait), {}};
  input.file.newestFirst();  // a refused header is told here, once for every output
  const std::int64_t today = query::floorDiv(static_cast<std::int64_t>(source.now) + source.utcOffset, 86400);
  const std::int64_t firstDay = query::displayWindowStart(today);
  if (!readHistory(fs, history, [&](platform::File& file) { input.window = query::historyWindow(file, firstDay, today); })) {
    input.window = query::ringWindow(input.file, firstDay);
  }
  return input;
}

std::vector<Rendered> renderOutputs(platform::FileSystem& fs, DisplayInput input, const DisplaySource& source,
                                    const views::ShowSettings& show,
                                    const std::vector<const views::OutputSettings*>& outputs,
                                    const query::Filter& filter) {
  std::vector<Rendered> rendered(outputs.size());
  if (outputs.empty()) return rendered;
  // Where the model's dates stand is kept only when an output will write them in patterns of its own.
  const bool ownPatterns = std::any_of(outputs.begin(), outputs.end(), [&](const views::OutputSettings* o) {
    const views::Formats f = formatsOf(show, *o);
    return f.date != show.formats.date || f.time != show.formats.time;
  });
  // The templates are read first, so that the model is made with what
  // they name; one that cannot be read is that output's problem.
  std::vector<std::optional<std::string>> texts(outputs.size());
  views::ModelNames named;
  const auto take = [&named](std::string_view text) {
    for (std::string_view key : views::kMadeWhenNamed) {
      if (!named.contains(key) && views::looksUp(text, key)) named.emplace(key);
    }
  };
  bool builtInTaken = false;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    try {
      if (outputs[i]->templatePath) {
        texts[i] = readTemplate(fs, *outputs[i]->templatePath);
        take(*texts[i]);
      } else if (!builtInTaken) {
        take(views::builtInPageTemplate());
        builtInTaken = true;
      }
    } catch (const platform::IoError& e) {
      rendered[i].problem = failure(e);
    } catch (const std::exception& e) {
      rendered[i].problem = e.what();
    }
  }
  std::optional<views::ShownModel> model;
  try {
    model = views::shownModel(input.file, input.window, source.now, source.utcOffset, show, show.formats, filter,
                              ownPatterns, &named);
  } catch (const std::exception& e) {
    // Memory, most likely: no output can be made.
    for (Rendered& r : rendered) r.problem = e.what();
    return rendered;
  }
  input = DisplayInput{};
  // The outputs that share patterns are rendered together, each set of
  // patterns written into the model once, in the order outputs first name
  // them.
  std::vector<bool> done(outputs.size(), false);
  for (std::size_t first = 0; first < outputs.size(); ++first) {
    if (done[first]) continue;
    const views::Formats formats = formatsOf(show, *outputs[first]);
    views::applyFormats(*model, formats);
    for (std::size_t i = first; i < outputs.size(); ++i) {
      const views::OutputSettings& o = *outputs[i];
      const views::Formats own = formatsOf(show, o);
      if (done[i] || own.date != formats.date || own.time != formats.time) continue;
      done[i] = true;
      if (o.templatePath && !texts[i]) continue;  // not read: its problem is told
      try {
        const std::string_view text = texts[i] ? std::string_view(*texts[i]) : views::builtInPageTemplate();
        const std::string name = o.templatePath ? *o.templatePath : "the built-in page";
        rendered[i].bytes = views::renderTemplate(model->json, text, name, o.encoding);
        texts[i].reset();
      } catch (const std::exception& e) {
        // A template's error, or one of memory; the next output may still be made.
        rendered[i].problem = e.what();
      }
    }
  }
  return rendered;
}

std::vector<std::string> renderDisplays(platform::FileSystem& fs, const config::Extensions& extensions,
                                        const DisplaySource& source) {
  std::vector<const views::OutputSettings*> outputs;
  for (const config::Output& o : extensions.outputs()) {
    if (o.kind == config::OutputKind::Display) outputs.push_back(o.display);
  }
  std::vector<std::string> problems;
  if (outputs.empty()) return problems;
  auto failed = [&](const views::OutputSettings& o, const std::string& what) {
    problems.push_back("harvane: " + o.outputPath + ": not written: " + what);
  };

  // Everything read first; callerlog.dat's shared lock is let go as it is read.
  std::optional<DisplayInput> input;
  try {
    std::optional<DisplayHistory> history;
    if (extensions.history) history = DisplayHistory{extensions.history->file};
    input = readDisplayInput(fs, source, history);
  } catch (const stats::StatsError& e) {
    for (const auto* o : outputs) failed(*o, e.what());
    return problems;
  }

  // Damage within the window would go unseen in what the displays show;
  // the tail is the append's to judge (and may be an entry another run is
  // writing now).
  if (input->window.skipped.entries > 0) {
    stats::HistorySkipped damage = input->window.skipped;
    damage.tailBytes = 0;
    problems.push_back("harvane: " + extensions.history->file + ": the displays " + stats::passedOverText(damage));
  }

  // Every output is rendered first, then all are replaced together, each
  // directory synced once.
  std::vector<Rendered> made = renderOutputs(fs, std::move(*input), source, extensions.show, outputs);
  std::vector<platform::Replacement> replacements;
  std::vector<const views::OutputSettings*> replaced;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!made[i].bytes) {
      failed(*outputs[i], made[i].problem);
      continue;
    }
    replacements.push_back({outputs[i]->outputPath, std::move(*made[i].bytes)});
    replaced.push_back(outputs[i]);
  }
  const auto failures = platform::replaceFiles(fs, replacements, source.tag);
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (failures[i]) failed(*replaced[i], failure(*failures[i]));
  }
  return problems;
}

}  // namespace harvane::outputs
