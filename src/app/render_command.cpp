// Offline rendering: Render Last with the stored render settings, and "--render".
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "app/app_hooks.h"
#include "app/app_state.h"
#include "app/exit_status.h"
#include "app/frame_range.h"
#include "app/project_store.h"
#include "app/render_output.h"
#include "app/settings.h"
#include "app/track_sound_source.h"
#include "host/host_services.h"
#include "host/library_loader.h"
#include "host/typed_object.h"
#include "model/project.h"
#include "model/track.h"
#include "app/options_store.h"
#include "media/format_registry.h"
#include "output/output_get_value.h"
#include "platform/atomic_write.h"
#include "platform/directory_walk.h"
#include "platform/error_text.h"
#include "platform/stop_signals.h"
#include "platform/system_info.h"
#include "platform/system_paths.h"
#include "platform/terminal.h"
#include "platform/ui_host.h"
#include "projectfile/project_file_io.h"
#include "render/pic_error.h"

namespace lumetra::app {
namespace {

// Frames of every track an offline render keeps cached behind the one it renders.
constexpr uint64_t kCachedFramesPerTrack = 8;

constexpr const char* kRenderUsage =
    "--render OUT_PATTERN PROJECT.ZTP [--track N] [--frames A-B[:STEP]] [--threads N] "
    "[--format NAME] [--manifest FILE] [--skip-existing] [--quiet]";

std::optional<int32_t> ParseInt(std::string_view text) {
  int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return v;
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "--render: %s\nUsage: %s\n", why.c_str(), kRenderUsage);
  return kExitCommandLine;
}

// Why the manifest may not be written where it is asked for: it would replace the project
// or one of the files the render writes (a frame of the pattern, or the movie); empty when
// it is free. Folders compare by their real paths, so links and ".." do not hide a clash.
std::string ManifestClash(const std::string& manifest, const std::string& project,
                          const OutputPattern& pattern) {
  const std::string name = platform::NameOf(manifest);
  const std::string real_folder = platform::CanonicalPath(platform::FolderOf(manifest));
  const std::string real = platform::CanonicalPath(manifest);
  if (!real.empty() && real == platform::CanonicalPath(project)) return "the project file";
  if (real_folder.empty() || real_folder != platform::CanonicalPath(pattern.directory)) return {};
  const std::string tail = "." + pattern.extension;
  if (name.size() < pattern.base_name.size() + tail.size() ||
      name.compare(0, pattern.base_name.size(), pattern.base_name) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return {};
  const std::string number =
      name.substr(pattern.base_name.size(), name.size() - tail.size() - pattern.base_name.size());
  const bool digits =
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? "a file this render writes" : std::string{};
}

int StatusOf(const output::SessionOutcome& r) {
  if (r.interrupted) return kExitInterrupted;
  if (r.nothing_to_do) return kExitOk;
  return r.ok() ? kExitOk : kExitOfflineRenderFailed;
}

}  // namespace

project::Track* RenderTrack(project::Project* p, std::optional<int32_t> number) {
  if (!number) return p->first_track;
  for (project::Track* t = p->first_track; t != nullptr; t = t->next)
    if (t->number == *number) return t;
  return nullptr;
}

std::string OutputPatternProblem(const std::string& pattern) {
  const std::size_t slash = pattern.find_last_of('/');
  const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
    return "'" + pattern + "' has no extension to choose a format by";
  // One run of '#' right before the extension is the frame number; a '#' anywhere else in
  // the name would be written as it is, and a farm's join would look for other names.
  std::size_t run = dot;
  while (run > 0 && name[run - 1] == '#') --run;
  if (name.find('#') < run)
    return "'" + pattern + "' has a '#' that is not in one run right before the extension";
  if (dot - run > static_cast<std::size_t>(output::kDigitsMax))
    return "'" + pattern + "' asks for more than " + std::to_string(output::kDigitsMax) +
           " digits";
  // Room for up to 8 digits where the name has no '#', and for a writer's temporary suffix
  // within the file system's 255 bytes a name.
  constexpr std::size_t kNameMax = 200;
  if (name.size() + (dot == run ? 8 : 0) > kNameMax)
    return "'" + pattern + "' names files longer than " + std::to_string(kNameMax) + " bytes";
  return {};
}

std::optional<OutputPattern> ParseOutputPattern(const std::string& pattern) {
  if (!OutputPatternProblem(pattern).empty()) return std::nullopt;
  const std::size_t slash = pattern.find_last_of('/');
  OutputPattern out;
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  out.directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
  if (out.directory.empty()) out.directory = "/";
  const std::size_t dot = name.find_last_of('.');
  out.extension = name.substr(dot + 1);
  std::string base = name.substr(0, dot);
  while (!base.empty() && base.back() == '#') {
    base.pop_back();
    ++out.digits;
  }
  out.base_name = base;
  return out;
}

int RenderLastOffline(bool offline) {
  project::Project* p = project::CurrentProject();
  const auto& preset = project::FileSession().render_preset;
  StderrSessionObserver observer;
  if (p == nullptr || !preset) {
    observer.Message("Render settings are invalid.");
    return 0;
  }
  output::OutputSettings settings =
      output::SettingsFromPreset(*preset, output::DefaultOutputDirectory(State().home_directory));
  // Where the files go may be a fallback folder the user never named: say it.
  if (offline) {
    const bool video = (settings.flags & output::kOutputVideo) != 0;
    const output::OutputComponent& c =
        settings.components[video ? output::kComponentVideo : output::kComponentSound];
    if (!c.path.empty()) std::fprintf(stderr, "Rendering into '%s'.\n", c.path.c_str());
  }
  output::RenderSession session(AppRenderEngine(), settings, observer);
  TrackSoundSource sound;
  session.SetSoundSource(&sound);
  session.SetStopFlag(&platform::InstallStopSignals());
  output::SetCurrentOutputSettings(&settings);
  output::SessionRequest req;
  req.project = p;
  req.offline = offline;
  req.overwrite_override = State().overwrite_override;
  req.fields_override = State().fields_override;
  req.field_order_override = State().field_order_override;
  if (offline)
    req.write_threads = std::clamp(platform::ProcessorCount(), 1, render::kRenderThreadsMax);
  output::SessionOutcome r = session.Run(req);
  output::SetCurrentOutputSettings(nullptr);
  if (r.interrupted) State().offline_render_interrupted = true;
  return r.ok() || r.nothing_to_do ? 1 : 0;
}

std::optional<int> RunRenderCommand(const std::vector<std::string>& args,
                                    const std::string& program_path) {
  if (args.empty() || args[0] != "--render") return std::nullopt;
  std::vector<std::string> files;
  std::optional<int32_t> track_number, threads;
  std::optional<FrameRange> frames;
  std::string format_name, manifest;
  bool quiet = false, skip_existing = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)what;
      return args[++i];
    };
    if (a == "--quiet") {
      quiet = true;
    } else if (a == "--skip-existing") {
      skip_existing = true;
    } else if (a == "--track" || a == "--threads") {
      auto v = value(a.c_str());
      auto n = v ? ParseInt(*v) : std::nullopt;
      if (!n) return UsageError(a + " needs a number");
      (a == "--track" ? track_number : threads) = *n;
    } else if (a == "--frames") {
      auto v = value("frames");
      if (!v || !(frames = ParseFrameRange(*v))) return UsageError("--frames needs A-B[:STEP]");
    } else if (a == "--format") {
      auto v = value("format");
      if (!v || v->empty()) return UsageError("--format needs a name");
      format_name = *v;
    } else if (a == "--manifest") {
      auto v = value("manifest");
      if (!v || v->empty()) return UsageError("--manifest needs a file name");
      manifest = *v;
    } else if (a == "--") {
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return UsageError("unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return UsageError("an output pattern and a project file are needed");
  auto pattern = ParseOutputPattern(files[0]);
  if (!pattern) return UsageError(OutputPatternProblem(files[0]));
  if (threads && (*threads < 1 || *threads > render::kRenderThreadsMax))
    return UsageError("--threads must be 1 to 32");
  // "B-A" parses (validate and farm submit say why it is empty); a session given its span
  // would still render frame B.
  if (frames && frames->Empty()) {
    std::fprintf(stderr, "--render: frame range %s holds no frame\n",
                 FrameRangeText(*frames).c_str());
    return kExitValidateFrameRange;
  }

  // Headless start: services, object kinds, the libraries (before the project, so that its
  // clips find their effects), the user's settings read but never written.
  StartHeadlessTool();
  const platform::ProgramLocation where =
      platform::SplitProgramPath(program_path.empty() ? platform::ProgramPath() : program_path);
  project::LibraryLoadFolders(project::LibraryFolders(where.home));

  const project::OutputFormat* format = format_name.empty()
                                            ? media::OutputFormatFind(pattern->extension)
                                            : media::OutputFormatFindByName(format_name);
  if (format == nullptr && !format_name.empty()) format = media::OutputFormatFind(format_name);
  if (format == nullptr) {
    std::fprintf(stderr, "No output format for '%s'.\n",
                 (format_name.empty() ? "." + pattern->extension : format_name).c_str());
    return kExitCommandLine;
  }
  // A movie or a sound file is one file for the whole range: a frame number in its name would
  // be dropped, and a step would run its pictures faster than its sound.
  const bool sound_only = output::FormatWritesSoundOnly(*format);
  const bool one_file = (format->flags & output::kFormatNumberedFiles) == 0;
  if (one_file && (pattern->digits > 0 || (frames && frames->step != 1)))
    return UsageError("'" + files[0] +
                      "' is one file for the whole range: no '#' in its name and no STEP in "
                      "--frames");
  if (sound_only && !manifest.empty())
    return UsageError("--manifest lists the pictures of frames, and '" + files[0] +
                      "' holds only sound");
  LoadResult loaded = Store().Load(files[1], project::kLoadMaskLoad);
  project::Project* p = project::CurrentProject();
  if (loaded.status != LoadStatus::kLoaded || p == nullptr) {
    std::fprintf(stderr, "Project file load error:\n%s\n\n%s\n", files[1].c_str(),
                 loaded.error.c_str());
    return kExitOfflineLoadFailed;
  }
  project::Track* track = RenderTrack(p, track_number);
  if (track == nullptr && !track_number) {
    std::fprintf(stderr, "The project has no track to render.\n");
    return kExitOfflineRenderFailed;
  }
  if (track == nullptr) {
    std::fprintf(stderr, "The project has no track %d.\n", *track_number);
    return kExitCommandLine;
  }
  if (!platform::IsReadWriteDirectory(pattern->directory)) {
    if (const int err = platform::MakeDirectories(pattern->directory); err != 0) {
      std::fprintf(stderr, "Output folder '%s' could not be made: %s\n",
                   pattern->directory.c_str(), platform::SystemErrorText(err).c_str());
      return kExitOfflineRenderFailed;
    }
  }

  // A file may declare any frame size; a render takes what the Project settings accept.
  constexpr int32_t kFrameSideMax = 4096;
  if (!sound_only && (p->settings.width < 1 || p->settings.width > kFrameSideMax ||
                      p->settings.height < 1 || p->settings.height > kFrameSideMax)) {
    std::fprintf(stderr, "The project's frame size %d x %d cannot be rendered: each side is 1 to %d.\n",
                 p->settings.width, p->settings.height, kFrameSideMax);
    return kExitOfflineRenderFailed;
  }
  // A manifest that cannot be written is found before any frame is rendered.
  if (!manifest.empty()) {
    const std::string folder = platform::FolderOf(manifest);
    platform::FileResult m = platform::CheckWriteTarget(manifest);
    if (m.ok() && !platform::IsReadWriteDirectory(folder))
      m = {1, "the folder '" + folder + "' does not exist or cannot be written"};
    if (!m.ok()) {
      std::fprintf(stderr, "Could not write the manifest '%s': %s\n", manifest.c_str(),
                   m.message.c_str());
      return kExitSaveFailed;
    }
    if (const std::string clash = ManifestClash(manifest, files[1], *pattern); !clash.empty())
      return UsageError("--manifest '" + manifest + "' is " + clash);
  }

  output::OutputSettings s;
  output::OutputComponent& target =
      s.components[sound_only ? output::kComponentSound : output::kComponentVideo];
  target.SetFormat(format);
  target.path = pattern->directory;
  target.base_name = pattern->base_name;
  s.width = p->settings.width;
  s.height = p->settings.height;
  s.aspect = p->settings.pixel_aspect;
  s.step = frames ? frames->step : 1;
  s.flags = (sound_only ? output::kOutputSound : output::kOutputVideo) |
            (skip_existing ? 0u : uint32_t{output::kOutputOverwrite});
  if (output::FormatJoinsSound(*format)) {
    // The sound pass hands the track's sound to the movie the video pass left open.
    s.components[output::kComponentSound].SetFormat(format);
    s.flags |= output::kOutputSound | output::kOutputJoinAudio;
  }
  output::SetSoundOfProject(s, p->settings);
  const int32_t fps = p->settings.time_base > 0 ? p->settings.time_base : 25;
  output::SessionRequest req;
  req.project = p;
  req.track = track;
  req.offline = true;
  // A farm retries a failed job itself: render errors end the run at once.
  req.retries = 0;
  if (frames) {
    req.start = static_cast<float>(frames->first) / static_cast<float>(fps);
    req.end = static_cast<float>(frames->last + 1) / static_cast<float>(fps);
  }
  const output::FrameRange range =
      frames ? output::FrameRange{frames->first, frames->last}
             : output::FramesOfSpan(p->active_start, p->active_end, fps);
  s.digits = pattern->digits > 0
                 ? pattern->digits
                 : std::max(4, std::max(output::DigitsOf(range.first), output::DigitsOf(range.last)));

  const int32_t thread_count =
      threads ? *threads : std::clamp(platform::ProcessorCount(), 1, render::kRenderThreadsMax);
  AppRenderSetThreads(thread_count);
  // A render walks forward and asks for each frame once: a cache of past frames as large as
  // the interactive budget only costs fresh pages for every picture. A window of frames per
  // track stays for effects that look back.
  uint64_t tracks = 0;
  for (const project::Track* t = p->first_track; t != nullptr; t = t->next) ++tracks;
  const uint64_t frame_bytes = uint64_t(p->settings.width) * uint64_t(p->settings.height) * 4;
  const uint64_t window = std::max<uint64_t>(
      32ull << 20, kCachedFramesPerTrack * frame_bytes * std::max<uint64_t>(tracks, 1));
  const uint64_t budget = State().picture_memory_budget;
  AppRenderSetMemory(budget != 0 ? std::min(budget, window) : window);
  // As many savers as render threads: frame N is written while N + 1 renders.
  req.write_threads = thread_count;
  const ProgressStyle style = quiet ? ProgressStyle::kQuiet
                              : platform::IsTerminal(platform::kStderrDescriptor)
                                  ? ProgressStyle::kBar
                                  : ProgressStyle::kJsonLines;
  ProgressObserver observer(style);
  if (!manifest.empty()) observer.SetManifestFile(manifest);
  output::RenderSession session(AppRenderEngine(), s, observer);
  TrackSoundSource sound;
  session.SetSoundSource(&sound);
  session.SetStopFlag(&platform::InstallStopSignals());
  output::SetCurrentOutputSettings(&s);
  output::SessionOutcome r = session.Run(req);
  output::SetCurrentOutputSettings(nullptr);
  observer.Finish();
  AppRenderStop();
  if (r.interrupted && one_file)
    std::fprintf(stderr, "Interrupted after %d frames: '%s' was not written.\n", r.frames_saved,
                 files[0].c_str());
  else if (r.interrupted)
    std::fprintf(stderr, "Interrupted after %d frames.\n", r.frames_saved);
  if (!manifest.empty() && !observer.ManifestWritten()) {
    std::string text;
    for (const std::string& line : observer.ManifestLines()) text += line + "\n";
    platform::FileResult w = platform::AtomicWriteFile(manifest, text);
    if (!w.ok()) {
      std::fprintf(stderr, "Could not write the manifest '%s': %s\n", manifest.c_str(),
                   w.message.c_str());
      if (StatusOf(r) == kExitOk) return kExitSaveFailed;
    }
  }
  return StatusOf(r);
}

}  // namespace lumetra::app
