// The command line's renders: the pattern and frame arguments, the progress lines, and the
// built program rendering the example through the test formats (tests/plugins/fake_format.c).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/exit_status.h"
#include "app/render_output.h"
#include "binary_runner.h"
#include "model/project.h"
#include "platform/program_output.h"
#include "projectfile/project_file_io.h"
#include "render/pic.h"
#include "temp_dir.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;

TEST(RenderCommand, OutputPatterns) {
  auto p = ParseOutputPattern("out/frame####.png");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->directory, "out");
  EXPECT_EQ(p->base_name, "frame");
  EXPECT_EQ(p->digits, 4);
  EXPECT_EQ(p->extension, "png");
  p = ParseOutputPattern("movie.mp4");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->directory, ".");
  EXPECT_EQ(p->base_name, "movie");
  EXPECT_EQ(p->digits, 0);
  EXPECT_FALSE(ParseOutputPattern("out/noext"));
  EXPECT_FALSE(ParseOutputPattern("out/trailing."));
  EXPECT_FALSE(ParseOutputPattern("f" + std::string(32, '#') + ".png"));  // over 31 digits
  // One run of '#' right before the extension; a '#' elsewhere in the name is refused (a
  // folder may hold one).
  for (const char* refused : {"out/f##_v##.png", "out/f#x.png", "out/#f.png"}) {
    EXPECT_FALSE(ParseOutputPattern(refused)) << refused;
    EXPECT_NE(OutputPatternProblem(refused).find("'#'"), std::string::npos) << refused;
  }
  p = ParseOutputPattern("take#2/f###.png");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->directory, "take#2");
  EXPECT_EQ(p->base_name, "f");
  EXPECT_EQ(p->digits, 3);
  EXPECT_EQ(OutputPatternProblem("take#2/f###.png"), "");
}

TEST(RenderCommand, ProgressLineIsJson) {
  output::SessionProgress p;
  p.done = 3;
  p.of = 250;
  p.fps = 41.5;
  p.eta_s = 5.9;
  EXPECT_EQ(ProgressJsonLine(p), "{\"frame\":3,\"of\":250,\"fps\":41.500,\"eta_s\":5.900}");
}

// The frames a manifest lists, and its lines.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
};
Ppm ReadPpm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  Ppm p;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  std::stringstream rest;
  rest << in.rdbuf();
  p.pixels = rest.str();
  return p;
}

class RenderBinary : public ::testing::Test {
 protected:
  std::string Env() const {
    return std::string("LUMETRA_PLUGIN_PATH='") + LUMETRA_FAKE_FORMAT_DIR + "'";
  }
  std::string Example() const { return std::string(LUMETRA_SOURCE_DIR) + "/examples/demo.ZTP"; }
  // Whether the effects of this build make pictures at all (the picture services of the
  // host service table); the renders below need them, the refusals do not.
  bool EffectsMakePictures() const {
    auto probe = testing::RunBinarySplit("--render p/f####.null '" + Example() +
                                             "' --frames 0-0 --threads 1 --quiet",
                                         dir_.path().string(), Env());
    return probe.status == kExitOk;
  }
  test_dir::TempDir dir_{"lumetra-render"};
};

TEST_F(RenderBinary, RendersTheExampleAndTheThreadCountChangesNoByte) {
  if (!EffectsMakePictures()) GTEST_SKIP() << "the effects make no pictures in this build";
  const std::string d = dir_.path().string();
  auto one = testing::RunBinarySplit("--render a/f####.ppm '" + Example() +
                                         "' --frames 0-9 --threads 1 --manifest m1.txt",
                                     d, Env());
  ASSERT_EQ(one.status, kExitOk) << one.err;
  auto four = testing::RunBinarySplit("--render b/f####.ppm '" + Example() +
                                          "' --frames 0-9 --threads 4 --manifest m4.txt",
                                      d, Env());
  ASSERT_EQ(four.status, kExitOk) << four.err;
  const auto m1 = ReadLines(dir_.path() / "m1.txt"), m4 = ReadLines(dir_.path() / "m4.txt");
  ASSERT_EQ(m1.size(), 10u);
  ASSERT_EQ(m4.size(), 10u);
  for (std::size_t i = 0; i < m1.size(); ++i) {
    // Same digests; the names differ only by their folder.
    EXPECT_EQ(m1[i].substr(m1[i].find("  ")), m4[i].substr(m4[i].find("  ")));
    EXPECT_EQ(m1[i].substr(0, 2), "a/");
    EXPECT_EQ(m1[i].find("  ") + 2 + 64, m1[i].size());
  }
  for (int f = 0; f <= 9; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "a/f%04d.ppm", f);
    Ppm ppm = ReadPpm(dir_.path() / name);
    EXPECT_EQ(ppm.width, 720) << name;
    EXPECT_EQ(ppm.height, 576) << name;
    EXPECT_EQ(ppm.pixels.size(), 720u * 576 * 3) << name;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "a/f0010.ppm"));
  // Not a terminal: one JSON object per frame on stderr.
  std::istringstream lines(one.err);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"frame\":", 0) != 0) continue;
    ++count;
    EXPECT_NE(line.find("\"of\":10,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"eta_s\":"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '}');
  }
  EXPECT_EQ(count, 10);
}

TEST_F(RenderBinary, InterruptedRenderResumesWithSkipExisting) {
  if (!EffectsMakePictures()) GTEST_SKIP() << "the effects make no pictures in this build";
  const std::string d = dir_.path().string();
  const std::string args = "--render o/f####.ppm '" + Example() +
                           "' --frames 0-7 --threads 2 --skip-existing --quiet";
  auto cut = testing::RunBinarySplit(args, d, Env() + " LUMETRA_TEST_INTERRUPT_AT=3");
  EXPECT_EQ(cut.status, kExitInterrupted) << cut.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path() / "o"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Complete frames only, at their final names, a run from the first through the one that
  // was saving (a writer may have finished the next one); no temporary left.
  ASSERT_GE(names.size(), 4u);
  ASSERT_LT(names.size(), 8u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.ppm", static_cast<int>(i));
    EXPECT_EQ(names[i], name);
  }
  const auto before = fs::last_write_time(dir_.path() / "o/f0002.ppm");
  auto rest = testing::RunBinarySplit(args + " --manifest m.txt", d, Env());
  ASSERT_EQ(rest.status, kExitOk) << rest.err;
  const auto m = ReadLines(dir_.path() / "m.txt");
  ASSERT_EQ(m.size(), 8u - names.size());  // the rest only
  char next[32];
  std::snprintf(next, sizeof next, "o/f%04d.ppm", static_cast<int>(names.size()));
  EXPECT_EQ(m.front().substr(0, 11), next);
  EXPECT_EQ(fs::last_write_time(dir_.path() / "o/f0002.ppm"), before);
  EXPECT_TRUE(fs::exists(dir_.path() / "o/f0007.ppm"));
}

TEST_F(RenderBinary, FailuresHaveTheirStatus) {
  const std::string d = dir_.path().string();
  EXPECT_EQ(testing::RunBinarySplit("--render o/f.nosuchformat '" + Example() + "'", d, Env())
                .status,
            kExitCommandLine);
  EXPECT_EQ(testing::RunBinarySplit("--render o/f##.ppm missing.ZTP", d, Env()).status,
            kExitOfflineLoadFailed);
  // A project without tracks loads, and its render fails.
  project::Project* empty = project::ProjectCreate();
  project::ProjectSetDefaults(empty);
  ASSERT_EQ(project::ProjectSaveFile(empty, d + "/empty.ZTP", {}, nullptr), project::kSaveOk);
  project::ProjectFree(empty);
  auto none = testing::RunBinarySplit("--render o/f####.ppm empty.ZTP --quiet", d, Env());
  EXPECT_EQ(none.status, kExitOfflineRenderFailed) << none.err;
  EXPECT_NE(none.err.find("no track to render"), std::string::npos) << none.err;
  // Two digits cannot name frame 100.
  auto digits = testing::RunBinarySplit(
      "--render o/f##.ppm '" + Example() + "' --frames 99-100 --quiet", d, Env());
  EXPECT_EQ(digits.status, kExitOfflineRenderFailed);
  EXPECT_NE(digits.err.find("Insufficient number of digits"), std::string::npos) << digits.err;
  // A render error fails at once (no retries for a farm's job).
  auto error = testing::RunBinarySplit(
      "--render r/f####.null '" + Example() + "' --frames 300-300 --quiet", d, Env());
  EXPECT_EQ(error.status, kExitOfflineRenderFailed) << error.err;
  if (!EffectsMakePictures()) return;
  // A frame that cannot be saved (its name is taken by a folder) fails the render.
  fs::create_directories(dir_.path() / "s/f0001.ppm");
  auto save = testing::RunBinarySplit(
      "--render s/f####.ppm '" + Example() + "' --frames 0-3 --quiet", d, Env());
  EXPECT_EQ(save.status, kExitOfflineRenderFailed) << save.err;
  EXPECT_NE(save.err.find("Frame #1 Save error:"), std::string::npos) << save.err;
  // Nor does a rerun that skips existing frames take the folder for a finished frame.
  auto skip = testing::RunBinarySplit(
      "--render s/f####.ppm '" + Example() + "' --frames 0-3 --skip-existing --quiet", d, Env());
  EXPECT_EQ(skip.status, kExitOfflineRenderFailed) << skip.err;
  EXPECT_NE(skip.err.find("Frame #1 Save error:"), std::string::npos) << skip.err;
  EXPECT_EQ(testing::RunBinarySplit("--render o/f.ppm", d, Env()).status, kExitCommandLine);
}

// Arguments and projects refused before any frame is rendered: the status, the reason on
// stderr, and no frame file.
TEST_F(RenderBinary, RefusalsComeBeforeTheRender) {
  const std::string d = dir_.path().string();
  // The example at a frame size no Project settings accept.
  std::string bytes;
  {
    std::ifstream in(Example(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string frame_size("\x09\xcf\x16\x00\x00\x00", 6);  // its chunk header
  const std::size_t at = bytes.find(frame_size);
  ASSERT_NE(at, std::string::npos);
  const char huge[8] = {'\xa0', '\x86', '\x01', 0, '\xa0', '\x86', '\x01', 0};  // 100000 x 100000
  bytes.replace(at + 6, 8, huge, 8);
  std::ofstream(dir_.path() / "huge.ZTP", std::ios::binary) << bytes;
  fs::copy_file(Example(), dir_.path() / "p.ZTP");
  fs::create_directories(dir_.path() / "o");
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"--render o/f##_v##.ppm '" + Example() + "' --quiet", kExitCommandLine, "'#'"},
      {"--render o/f####.ppm '" + Example() + "' --frames 0-2147483647 --quiet", kExitCommandLine,
       "--frames"},
      {"--render o/f####.ppm '" + Example() + "' --frames 0-0 --manifest none/m.txt --quiet",
       kExitSaveFailed, "manifest 'none/m.txt'"},
      {"--render o/f####.ppm '" + Example() + "' --frames 0-0 --manifest o --quiet", kExitSaveFailed,
       "Is a directory"},
      {"--render o/f####.ppm huge.ZTP --frames 0-0 --quiet", kExitOfflineRenderFailed, "100000 x 100000"},
      // A manifest may not take the place of a frame or of the project.
      {"--render o/f####.ppm '" + Example() + "' --frames 0-0 --manifest o/f0000.ppm --quiet",
       kExitCommandLine, "a file this render writes"},
      {"--render o/f####.ppm p.ZTP --frames 0-0 --manifest ./o/../p.ZTP --quiet",
       kExitCommandLine, "the project file"},
      {"validate '" + Example() + "' --output o/f#_#.png", kExitCommandLine, "'#'"},
      {"--render o/" + std::string(196, 'a') + "#.ppm '" + Example() + "' --quiet",
       kExitCommandLine, "longer than 200 bytes"},
      {"farm submit '" + Example() + "' o/f##_v##.ppm --dry-run", kExitCommandLine, "'#'"},
#ifdef LUMETRA_FORMATS_LIBRARY
      // A movie or sound file is one file for the range; a manifest lists pictures.
      {"--render o/m##.mp4 '" + Example() + "' --quiet", kExitCommandLine, "no '#' in its name"},
      {"--render o/m.mp4 '" + Example() + "' --frames 0-9:2 --quiet", kExitCommandLine,
       "no STEP in --frames"},
      {"--render o/s.wav '" + Example() + "' --frames 0-9:2 --quiet", kExitCommandLine,
       "'o/s.wav' is one file for the whole range"},
      {"--render o/s.wav '" + Example() + "' --manifest m.txt --quiet", kExitCommandLine,
       "'o/s.wav' holds only sound"},
#endif
  };
  for (const Case& c : cases) {
    auto r = testing::RunBinarySplit(c.args, d, Env());
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_TRUE(fs::is_empty(dir_.path() / "o")) << c.args;
  }
  EXPECT_EQ(fs::file_size(dir_.path() / "p.ZTP"), fs::file_size(Example()));
  // Too few digits for the range: validate finds what the render would fail on.
  auto few = testing::RunBinarySplit(
      "validate '" + Example() + "' --output o/f#.ppm --frames 5-12", d, Env());
  EXPECT_EQ(few.status, kExitValidateFrameRange) << few.out << few.err;
  EXPECT_NE(few.out.find("has 1 digit(s) and frame 12 needs 2"), std::string::npos) << few.out;
  EXPECT_EQ(testing::RunBinarySplit("validate '" + Example() + "' --output o/f##.ppm --frames 5-12",
                                    d, Env())
                .status,
            kExitOk);
}

// A project whose name starts with '-' goes after "--"; the output's missing folders are
// made, however deep; progress counts every STEP-th frame only.
TEST_F(RenderBinary, DashNamesDeepFoldersAndSteppedProgress) {
  if (!EffectsMakePictures()) GTEST_SKIP() << "the effects make no pictures in this build";
  const std::string d = dir_.path().string();
  fs::copy_file(Example(), dir_.path() / "-dash.ZTP");
  auto r = testing::RunBinarySplit("--render n/a/b/f####.ppm --frames 0-9:5 -- -dash.ZTP", d,
                                   Env());
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_TRUE(fs::exists(dir_.path() / "n/a/b/f0000.ppm"));
  EXPECT_TRUE(fs::exists(dir_.path() / "n/a/b/f0005.ppm"));
  EXPECT_FALSE(fs::exists(dir_.path() / "n/a/b/f0001.ppm"));
  // stderr is no terminal: one JSON line per frame, each of 2.
  std::istringstream lines(r.err);
  int progress = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"frame\":", 0) != 0) continue;
    ++progress;
    EXPECT_NE(line.find("\"of\":2,"), std::string::npos) << line;
  }
  EXPECT_EQ(progress, 2) << r.err;
}

// --render, validate and farm submit read --frames alike: a text one refuses is a usage
// error for all three, and a range they take holds the same frames. The example's content
// ends with frame 99: past it a render fails, and the other two say so before it runs.
TEST_F(RenderBinary, EveryCommandReadsFramesAlike) {
  const bool pictures = EffectsMakePictures();
  const std::string d = dir_.path().string();
  struct Case {
    const char* frames;
    int checked;             // validate and farm submit --dry-run
    int rendered;            // --render
    std::vector<int> files;  // the frames --render writes
  } cases[] = {
      {"1-5:-1", kExitCommandLine, kExitCommandLine, {}},  // backwards
      {"1-5:0", kExitCommandLine, kExitCommandLine, {}},
      {"-3-4", kExitCommandLine, kExitCommandLine, {}},
      {"0-10000000", kExitCommandLine, kExitCommandLine, {}},
      {"4-1", kExitValidateFrameRange, kExitValidateFrameRange, {}},  // parses, holds no frame
      {"100-104", kExitValidateFrameRange, kExitOfflineRenderFailed, {}},
      {"0-5:2", kExitOk, kExitOk, {0, 2, 4}},
      {"7", kExitOk, kExitOk, {7}},
  };
  fs::create_directories(dir_.path() / "checked");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string out = "r" + std::to_string(n++);
    const std::string frames = std::string(" --frames '") + c.frames + "'";
    auto validate = testing::RunBinarySplit(
        "validate '" + Example() + "' --output checked/f####.ppm" + frames, d, Env());
    EXPECT_EQ(validate.status, c.checked) << validate.out << validate.err;
    auto farm = testing::RunBinarySplit(
        "farm submit '" + Example() + "' '" + d + "/checked/f####.ppm' --dry-run" + frames, d,
        Env());
    EXPECT_EQ(farm.status, c.checked) << farm.out << farm.err;
    if (c.checked == kExitCommandLine) {
      EXPECT_NE(validate.err.find("is no frame range"), std::string::npos) << validate.err;
      EXPECT_NE(farm.err.find("is no frame range"), std::string::npos) << farm.err;
    }
    if (c.rendered == kExitOk && !pictures) continue;
    auto render = testing::RunBinarySplit(
        "--render " + out + "/f####.ppm '" + Example() + "' --threads 1 --quiet" + frames, d,
        Env());
    EXPECT_EQ(render.status, c.rendered) << render.err;
    if (c.rendered == kExitCommandLine) {
      EXPECT_NE(render.err.find("--frames needs A-B[:STEP]"), std::string::npos) << render.err;
    }
    std::vector<std::string> names, expected;
    if (fs::exists(dir_.path() / out))
      for (const auto& e : fs::directory_iterator(dir_.path() / out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (int f : c.files) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.ppm", f);
      expected.push_back(name);
    }
    EXPECT_EQ(names, expected);
  }
}

#ifdef LUMETRA_FORMATS_LIBRARY
// ffprobe's csv answer for the first stream `select` picks ("a:0", "v:0"); empty when it
// fails.
std::string Probe(const fs::path& file, const char* select, const std::string& entries,
                  bool count_frames = false) {
  std::vector<std::string> args = {"-v",   "error",         "-select_streams",
                                   select, "-show_entries", "stream=" + entries,
                                   "-of",  "csv=p=0"};
  if (count_frames) args.insert(args.begin(), "-count_frames");
  args.push_back(file.string());
  platform::ProgramOutput r = platform::RunProgramOutput("ffprobe", args);
  return r.status == 0 ? r.out : std::string();
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A sound format's pattern renders the track's sound (the example has no sound clip: silence)
// for the range's span of time at the project's rate, channels and width, into that one file.
TEST_F(RenderBinary, SoundFilesHoldTheTracksSoundOverTheRange) {
  if (platform::FindProgram("ffprobe").empty()) GTEST_SKIP() << "ffprobe not installed";
  const std::string d = dir_.path().string();
  struct Case {
    const char* name;
    const char* frames;
    const char* probed;  // codec, rate, channels, samples
  } cases[] = {
      {"s.wav", "", "pcm_s16le,22050,1,88200\n"},  // the project's 4 seconds
      {"s.wav", " --frames 10-59", "pcm_s16le,22050,1,44100\n"},
      {"s.aiff", " --frames 10-59", "pcm_s16be,22050,1,44100\n"},
      {"s.flac", " --frames 0-0", "flac,22050,1,882\n"},
      {"s.ogg", " --frames 10-59", "vorbis,22050,1,44100\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.frames);
    const std::string out = "snd" + std::to_string(n++);
    auto r = testing::RunBinarySplit(
        "--render " + out + "/" + c.name + " '" + Example() + "' --quiet --threads 2" + c.frames, d,
        Env());
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(
        Probe(dir_.path() / out / c.name, "a:0", "codec_name,sample_rate,channels,duration_ts"),
        c.probed);
    // Only the file: no picture and no temporary.
    EXPECT_EQ(Names(dir_.path() / out), std::vector<std::string>{c.name});
  }
}

// A movie format that carries sound gets the track's sound joined to its pictures.
TEST_F(RenderBinary, MoviesCarryTheTracksSound) {
  if (!EffectsMakePictures()) GTEST_SKIP() << "the effects make no pictures in this build";
  if (platform::FindProgram("ffprobe").empty()) GTEST_SKIP() << "ffprobe not installed";
  const std::string d = dir_.path().string();
  struct Case {
    const char* name;
    const char* sound;  // codec, rate, channels
  } cases[] = {
      {"m.mp4", "aac,22050,1\n"}, {"m.mkv", "flac,22050,1\n"}, {"m.mov", "pcm_s16le,22050,1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testing::RunBinarySplit(
        std::string("--render mov/") + c.name + " '" + Example() + "' --frames 0-9 --quiet", d,
        Env());
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const fs::path file = dir_.path() / "mov" / c.name;
    EXPECT_EQ(Probe(file, "v:0", "width,height,nb_read_frames", true), "720,576,10\n");
    EXPECT_EQ(Probe(file, "a:0", "codec_name,sample_rate,channels"), c.sound);
    // As long as the pictures, 10 frames at 25 per second: where the last sound packet ends.
    platform::ProgramOutput packets = platform::RunProgramOutput(
        "ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "packet=pts_time,duration_time", "-of", "csv=p=0", file.string()});
    ASSERT_EQ(packets.status, 0);
    std::istringstream lines(packets.out);
    double end = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t comma = line.find(',');
      if (comma != std::string::npos)
        end = std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1);
    }
    EXPECT_NEAR(end, 0.4, 0.05) << packets.out;
  }
}

// A movie render that fails (past the project's content) or is stopped (SIGTERM while the
// frames are saved) leaves the movie already at the name byte for byte, and no temporary.
TEST_F(RenderBinary, AFailedOrStoppedMovieKeepsThePreviousOne) {
  if (!EffectsMakePictures()) GTEST_SKIP() << "the effects make no pictures in this build";
  const std::string d = dir_.path().string();
  const fs::path movie = dir_.path() / "keep" / "m.mp4";
  auto first = testing::RunBinarySplit(
      "--render keep/m.mp4 '" + Example() + "' --frames 0-4 --quiet", d, Env());
  ASSERT_EQ(first.status, kExitOk) << first.err;
  auto bytes = [&] {
    std::ifstream in(movie, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  struct Case {
    const char* name;
    int status;
    const char* says;
    bool signalled;
  } cases[] = {
      {"past the content", kExitOfflineRenderFailed, "No video clip", false},
      {"stopped", kExitInterrupted, "'keep/m.mp4' was not written", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = "--render keep/m.mp4 '" + Example() + "' --threads 1";
    auto r = c.signalled
                 ? testing::RunBinarySignalledAfter(args + " --frames 0-99", d, 1, SIGTERM, Env())
                 : testing::RunBinarySplit(args + " --quiet --frames 95-105", d, Env());
    if (c.signalled && r.status == -1) GTEST_SKIP() << "no pipe of one page";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(bytes() == before) << "the movie at the name changed";
    EXPECT_EQ(Names(movie.parent_path()), std::vector<std::string>{"m.mp4"});
  }
}
#endif

TEST_F(RenderBinary, OfflineRenderUsesTheProjectsStoredSettings) {
  const std::string d = dir_.path().string();
  // The default output folder is then the per-user temporary one, under the test's folder.
  auto r = testing::RunBinarySplit("/R '" + Example() + "'", d,
                                   Env() + " XDG_RUNTIME_DIR= TMPDIR='" + d + "'");
  EXPECT_EQ(r.err.find("Render settings are invalid."), std::string::npos) << r.err;
  // The folder it falls back on is named.
  EXPECT_NE(r.err.find("Rendering into '" + d), std::string::npos) << r.err;
  if (r.status != kExitOk) {
    // Without a PNG format (or pictures) the stored settings are refused, with status 6.
    EXPECT_EQ(r.status, kExitOfflineRenderFailed) << r.err;
  }
}

}  // namespace
}  // namespace lumetra::app
