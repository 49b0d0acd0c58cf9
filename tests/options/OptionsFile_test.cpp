// Damaged, foreign and unreadable options files, and saves that fail half-way.

#include "options/OptionsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options/DuplicateRemoveOptions.h"
#include "options/OptionsStore.h"
#include "options/OptionsTestSupport.h"
#include "support/FaultySysCalls.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadAllBytes;
using test::Sample;
using test::TOptionsFolderTest;

// Little-endian writes and reads at a byte offset. The caller must have sized the buffer to cover
// all bytes touched.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put64(Bytes& bytes, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t Get64(const Bytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}
// zlib's crc32 with an optional running value, so one checksum can continue from one range into
// another.
std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t start = 0) {
  return static_cast<std::uint32_t>(crc32(start, data, static_cast<uInt>(size)));
}
// Recomputes the header checksum after a test changed the header or the stored body.
void Reseal(Bytes& file) {
  // The header checksum at offset 32 covers bytes 0 to 31 and then everything from byte 40 to the
  // end. Bytes 32 to 39 stay outside it.
  Put32(file, 32, Crc(file.data() + 40, file.size() - 40, Crc(file.data(), 32)));
}

// A well-formed file around an arbitrary decompressed body.
Bytes Frame(const Bytes& plain) {
  // Compresses at level 1 into a buffer of the worst-case bound, then cuts the buffer to the size
  // ZSTD_compress returned.
  Bytes packed(ZSTD_compressBound(plain.size()));
  packed.resize(ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), 1));
  // The file of an empty store supplies the fixed header fields. Only its first 40 bytes are kept,
  // then the compressed length (offset 16), plain length (24) and plain CRC (36) are set for the
  // new body.
  Bytes file = SerializeOptionsStore({});
  file.resize(40);
  Put64(file, 16, packed.size());
  Put64(file, 24, plain.size());
  Put32(file, 36, Crc(plain.data(), plain.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  Reseal(file);
  return file;
}

class TOptionsFileTest : public TOptionsFolderTest {
 protected:
  // Loading path into a sample object must fail naming the file and cause, and change nothing.
  void ExpectLoadFails(const std::string& path, const std::string& cause) {
    // Starting from Sample and comparing afterwards shows that a refused load assigns nothing. The
    // cause is matched as a substring, so only its key words are pinned.
    TDuplicateRemoveOptions options = Sample();
    try {
      options.LoadFromPath(path);
      ADD_FAILURE() << "loading did not fail";
    } catch (const EOptionsFileError& error) {
      EXPECT_EQ(error.FileName(), path);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
      EXPECT_NE(error.Cause().find(cause), std::string::npos) << error.what();
    }
    EXPECT_EQ(options, Sample());
  }
};

TEST_F(TOptionsFileTest, DamagedFilesAreRefusedWithoutAssigningAnything) {
  const Bytes good = SerializeOptionsStore(Sample().ToStore());
  // The body offsets below use size()/2 + 20. For a 61-byte file that is 61/2 + 20 = 50, which
  // lies past the 40-byte header.
  ASSERT_GT(good.size(), 60u);
  struct TCase {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    const char* Cause;
  };
  const TCase cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, "unknown magic"},
      {"cut inside the magic", [](Bytes& b) { b.resize(5); }, "unknown magic"},
      {"cut after the magic", [](Bytes& b) { b.resize(8); }, "truncated inside its header"},
      {"cut inside the header", [](Bytes& b) { b.resize(39); }, "truncated inside its header"},
      {"header only", [](Bytes& b) { b.resize(40); }, "truncated"},
      {"cut inside the body", [](Bytes& b) { b.resize(b.size() / 2 + 20); }, "truncated"},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, "truncated"},
      {"byte appended", [](Bytes& b) { b.push_back(0); }, "unexpected bytes"},
      {"bad magic", [](Bytes& b) { b[0] = 'X'; }, "unknown magic"},
      {"foreign file",
       [](Bytes& b) {
         b.assign({'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0});
       },
       "unknown magic"},
      {"newer version", [](Bytes& b) { b[8] = 2; }, "unsupported format version 2"},
      {"unknown flag", [](Bytes& b) { b[10] |= 0x80; }, "unsupported format flags"},
      {"header size", [](Bytes& b) { b[12] = 48; }, "unexpected header size"},
      {"huge body length", [](Bytes& b) { Put64(b, 16, ~std::uint64_t{0}); }, "truncated"},
      {"huge plain length", [](Bytes& b) { Put64(b, 24, std::uint64_t{1} << 40); },
       "exceeds the limit"},
      {"flipped body byte", [](Bytes& b) { b[b.size() / 2 + 20] ^= 0x10; }, "checksum mismatch"},
      {"flipped checksum", [](Bytes& b) { b[33] ^= 0x01; }, "checksum mismatch"},
      {"plain length off by one",
       [](Bytes& b) {
         // After resealing, the only defect left is a plain length one larger than what the body
         // actually decompresses to.
         Put64(b, 24, Get64(b, 24) + 1);
         Reseal(b);
       },
       "malformed"},
      {"garbage with a valid checksum",
       [](Bytes& b) {
         // A constant fill that passes the header checksum but is not a valid compressed body.
         std::memset(b.data() + 40, 0xA5, b.size() - 40);
         Reseal(b);
       },
       "malformed"},
      {"plain checksum wrong",
       [](Bytes& b) {
         // Resealing keeps the header checksum valid, so the error comes from the plain CRC
         // checked after decompression.
         b[36] ^= 0x01;
         Reseal(b);
       },
       "after decompression"},
      {"body with a bad Boolean",
       [](Bytes& b) {
         // Builds a body by hand whose single property holds 2 where a Boolean is expected. Frame
         // wraps it in a valid header, so only the body parser can object.
         Bytes body = {1, 0, 0, 0, 0, 0, 7, 0, 'O', 'p', 't', 'i', 'o', 'n', 's', 1, 0, 0, 0, 0};
         const Bytes property = {1,   0,   0,   0,   1,   13,  0,   'E', 'n', 'a', 'b',
                                 'l', 'e', 'M', 'u', 's', 'i', 'c', 'T', 'y', 2};
         body.insert(body.end(), property.begin(), property.end());
         // Offset 16 holds the entry's payload length, which is filled in once the property bytes
         // are appended.
         Put32(body, 16, static_cast<std::uint32_t>(property.size()));
         b = Frame(body);
       },
       "invalid Boolean"},
  };
  const std::string path = PathOf("options.dat");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case damages its own copy of the good file, so the cases stay independent.
    Bytes damaged = good;
    c.Damage(damaged);
    WriteBytes(path, damaged);
    ExpectLoadFails(path, c.Cause);
  }
}

TEST(OptionsStore, BodyDefectsAreFoundBeforeAnythingIsUsed) {
  // Entry header for the default section, key "Options", object type; payload follows.
  auto entry = [](const Bytes& payload) {
    Bytes body = {1, 0, 0, 0, 0, 0, 7, 0, 'O', 'p', 't', 'i', 'o', 'n', 's', 1};
    body.resize(body.size() + 4);
    Put32(body, 16, static_cast<std::uint32_t>(payload.size()));
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
  };
  const Bytes intProperty = {2, 1, 0, 'X', 5, 0, 0, 0};
  Bytes twice = {2, 0, 0, 0};
  // The same property is appended twice, so the duplicate check is reached.
  twice.insert(twice.end(), intProperty.begin(), intProperty.end());
  twice.insert(twice.end(), intProperty.begin(), intProperty.end());
  Bytes twoEntries = entry({0, 0, 0, 0});
  // The entry bytes after the body's first four are appended again, and the first byte is raised
  // to 2. This gives two entries with the same section and key.
  const Bytes second(twoEntries.begin() + 4, twoEntries.end());
  twoEntries.insert(twoEntries.end(), second.begin(), second.end());
  twoEntries[0] = 2;

  struct TCase {
    const char* Name;
    Bytes Body;
    const char* Cause;
  };
  const TCase cases[] = {
      {"nothing", {}, "entry count"},
      {"count beyond the data",
       {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "exceeds the data"},
      {"key cut short",
       {1, 0, 0, 0, 0, 0, 200, 0, 'O', 'p', 't', 'i', 'o', 'n', 's', 1, 0, 0, 0, 0},
       "ends inside a key"},
      {"property count beyond the data", entry({0xFF, 0xFF, 0xFF, 0xFF}), "property count exceeds"},
      {"unknown value type", entry({1, 0, 0, 0, 9, 1, 0, 'X', 0}), "unknown type 9"},
      {"value cut short", entry({1, 0, 0, 0, 3, 1, 0, 'X', 1, 2, 3}), "ends inside an integer"},
      {"text longer than the entry", entry({1, 0, 0, 0, 5, 1, 0, 'X', 50, 0, 0, 0, 'a'}),
       "ends inside a text"},
      {"bytes after the last property", entry({0, 0, 0, 0, 7}), "after the last property"},
      {"property stored twice", entry(twice), "stored twice"},
      {"entry stored twice", twoEntries, "stored twice"},
      {"bytes after the last entry", {0, 0, 0, 0, 1}, "after the last entry"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      (void)ParseOptionsBody(c.Body);
      ADD_FAILURE() << "parsing did not fail";
    } catch (const EOptionsFileError& error) {
      EXPECT_NE(error.Cause().find(c.Cause), std::string::npos) << error.Cause();
      // The body is parsed from memory, so these errors carry no file name.
      EXPECT_TRUE(error.FileName().empty());
    }
  }
  // The same framing with a valid payload parses.
  const auto store = ParseOptionsBody(entry({1, 0, 0, 0, 2, 1, 0, 'X', 5, 0, 0, 0}));
  ASSERT_NE(store.FindObject("", "Options"), nullptr);
  // The int32 written in the payload comes back as the first property's value.
  EXPECT_EQ(store.FindObject("", "Options")->Properties.at(0).Value,
            TOptionsValue(std::int32_t{5}));
}

TEST_F(TOptionsFileTest, ThingsThatAreNotRegularFilesAreRefusedWithoutBlocking) {
  const std::string fifo = PathOf("fifo.dat");
  // Each non-regular target must be refused by its type, and the FIFO must not hold the load
  // waiting for a writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectLoadFails(fifo, "not a regular file");

  const std::string folder = PathOf("folder.dat");
  fs::create_directory(folder);
  ExpectLoadFails(folder, "not a regular file");

  const std::string target = PathOf("real.dat");
  Sample().SaveToPath(target);
  const std::string link = PathOf("link.dat");
  fs::create_symlink(target, link);
  // A symbolic link is refused even when it points at a valid options file.
  ExpectLoadFails(link, "symbolic link");

  ExpectLoadFails(PathOf("missing.dat"), "No such file");
  // Root bypasses file modes, so the permission case runs only for other users.
  if (!test::RunningAsRoot()) {
    ::chmod(target.c_str(), 0);
    ExpectLoadFails(target, "Permission denied");
  }
}

// The first write is cut short, the next finds the disk full.
class TDiskFillsUp : public test::TFaultySysCalls {
 public:
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    // The first call writes half the bytes. The saver then writes again, and that call fails with
    // ENOSPC, which produces the expected cause text.
    if (FWrites++ == 0) return TSysCalls::Write(fd, data, size / 2);
    errno = ENOSPC;
    return -1;
  }

 private:
  // Counts calls to Write, so only the first call succeeds.
  int FWrites = 0;
};

TEST_F(TOptionsFileTest, FailedSaveKeepsTheOldFileWhole) {
  const std::string path = PathOf("options.dat");
  TDuplicateRemoveOptions old;
  old.SetDefaultParameters();
  old.SaveToPath(path);
  const Bytes before = ReadAllBytes(path);

  struct TCase {
    const char* Name;
    std::function<void(test::TFaultySysCalls&)> Break;
    const char* Text;
  };
  // A null Break selects TDiskFillsUp. The other cases configure a plain TFaultySysCalls with
  // FailOn.
  const TCase cases[] = {
      {"disk full half-way", nullptr, "cannot write: No space left on device"},
      {"temporary file refused",
       [](test::TFaultySysCalls& calls) { calls.FailOn(test::TCall::OpenAt, 2, EACCES); },
       "cannot create a temporary file: Permission denied"},
      {"flush fails",
       [](test::TFaultySysCalls& calls) { calls.FailOn(test::TCall::FSync, 1, EIO); },
       "cannot flush: Input/output error"},
      {"rename fails",
       [](test::TFaultySysCalls& calls) { calls.FailOn(test::TCall::RenameAt, 1, EXDEV); },
       "cannot replace: Invalid cross-device link"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // calls is destroyed at the end of this block, before the file is read back and the folder
      // is listed.
      std::unique_ptr<test::TFaultySysCalls> calls;
      if (c.Break) {
        calls = std::make_unique<test::TFaultySysCalls>();
        c.Break(*calls);
      } else {
        calls = std::make_unique<TDiskFillsUp>();
      }
      try {
        Sample().SaveToPath(path);
        ADD_FAILURE() << "saving did not fail";
      } catch (const EOptionsFileError& error) {
        EXPECT_EQ(error.FileName(), path);
        EXPECT_NE(error.Cause().find(c.Text), std::string::npos) << error.what();
      }
    }
    // Whichever step fails, the previous file must be byte-for-byte the same and only that file
    // may remain in the folder.
    EXPECT_EQ(ReadAllBytes(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator{}), 1)
        << "the temporary file is removed";
  }
  TDuplicateRemoveOptions loaded;
  loaded.LoadFromPath(path);
  // After all four failed saves, the file still loads as the defaults saved first.
  EXPECT_EQ(loaded, old);

  try {
    // A path below a regular file fails with ENOTDIR.
    Sample().SaveToPath(path + "/below/options.dat");
    ADD_FAILURE() << "saving did not fail";
  } catch (const EOptionsFileError& error) {
    EXPECT_NE(error.Cause().find("Not a directory"), std::string::npos) << error.what();
  }
}

// A real filesystem that runs out of space, and one that is read-only.
class TOptionsMountTest : public TOptionsFileTest {
 protected:
  void SetUp() override {
    TOptionsFileTest::SetUp();
    // The test is skipped unless a tmpfs can be mounted over the test folder. The 256k size keeps
    // filling it quick.
    if (!test::CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root and a usable mount";
    ASSERT_EQ(test::RunCommand("mount -t tmpfs -o size=256k brindle-options " + FFolder), 0);
    FMounted = true;
  }
  void TearDown() override {
    // Unmounts only after a successful mount, and before the base TearDown runs.
    if (FMounted) test::RunCommand("umount " + FFolder);
    TOptionsFileTest::TearDown();
  }
  bool FMounted = false;
};

TEST_F(TOptionsMountTest, FullDiskKeepsTheOldFileWhole) {
  const std::string path = PathOf("options.dat");
  Sample().SaveToPath(path);
  const Bytes before = ReadAllBytes(path);
  // Fill what is left of the filesystem.
  {
    std::ofstream filler(PathOf("filler"), std::ios::binary);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until the stream fails, which leaves no free space.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  TDuplicateRemoveOptions larger = Sample();
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {  // incompressible text
    // A linear congruential step with a fixed seed gives the same 200000 letters on every run.
    seed = seed * 1103515245u + 12345u;
    larger.SelectedDrive += static_cast<char>('a' + (seed >> 16) % 26);
  }
  try {
    larger.SaveToPath(path);
    ADD_FAILURE() << "saving did not fail";
  } catch (const EOptionsFileError& error) {
    EXPECT_NE(error.Cause().find("No space left on device"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadAllBytes(path), before);
  // Two entries remain, the old options file and the filler, so the save left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator{}), 2);
}

TEST_F(TOptionsMountTest, ReadOnlyFolderKeepsTheOldFileWhole) {
  const std::string path = PathOf("options.dat");
  Sample().SaveToPath(path);
  const Bytes before = ReadAllBytes(path);
  // Remounting read-only makes the save fail with EROFS while the old file stays readable.
  ASSERT_EQ(test::RunCommand("mount -o remount,ro " + FFolder), 0);
  TDuplicateRemoveOptions changed = Sample();
  changed.FilterSizeValue = 1;
  try {
    changed.SaveToPath(path);
    ADD_FAILURE() << "saving did not fail";
  } catch (const EOptionsFileError& error) {
    EXPECT_NE(error.Cause().find("Read-only file system"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadAllBytes(path), before);
}

// Puts an environment variable back (or removes it again) when the test ends.
class TScopedVariable {
 public:
  explicit TScopedVariable(const char* name) : FName(name) {
    // Records whether the variable existed, so the destructor either restores the old value or
    // removes it.
    if (const char* value = std::getenv(name); value != nullptr) FSaved = value;
  }
  ~TScopedVariable() {
    if (FSaved) {
      ::setenv(FName, FSaved->c_str(), 1);
    } else {
      ::unsetenv(FName);
    }
  }
  // Copying is deleted so that only one object restores a given variable.
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;
  void Set(const std::string& value) const { ::setenv(FName, value.c_str(), 1); }
  void Unset() const { ::unsetenv(FName); }

 private:
  const char* FName;
  std::optional<std::string> FSaved;
};

TEST_F(TOptionsFileTest, TheFileLivesBesideTheProgramOnlyWhenItIsAlreadyThere) {
  TScopedVariable xdg("XDG_CONFIG_HOME");
  TScopedVariable home("HOME");
  // A program folder this process may write to, as root may write to /usr/bin.
  const std::string program = PathOf("bin");
  fs::create_directory(program);
  xdg.Set(PathOf("config"));
  // Without a file beside the program, the path comes from XDG_CONFIG_HOME even though the program
  // folder is writable. An empty program folder gives the same result, and another name keeps the
  // same folder.
  EXPECT_EQ(OptionsPathFor(program), PathOf("config/brindle/options.dat"));
  EXPECT_EQ(OptionsPathFor(""), PathOf("config/brindle/options.dat"));
  EXPECT_EQ(OptionsPathFor(program, "other.dat"), PathOf("config/brindle/other.dat"));
  // Working out the path must not create any folder.
  EXPECT_FALSE(fs::exists(PathOf("config"))) << "finding the place creates nothing";

  home.Set(PathOf("home"));
  for (const char* ignored : {"", "relative/config"}) {
    SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + ignored);
    xdg.Set(ignored);
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, and an unset one
    // gives the same path.
    EXPECT_EQ(OptionsPathFor(program), PathOf("home/.config/brindle/options.dat"));
  }
  xdg.Unset();
  EXPECT_EQ(OptionsPathFor(program), PathOf("home/.config/brindle/options.dat"));

  // A portable copy: the file is already beside the program.
  Sample().SaveToPath(program + "/options.dat");
  // Once options.dat exists beside the program it is chosen, with or without a trailing slash. A
  // name not present there still goes to the config folder.
  EXPECT_EQ(OptionsPathFor(program), program + "/options.dat");
  EXPECT_EQ(OptionsPathFor(program + "/"), program + "/options.dat");
  EXPECT_EQ(OptionsPathFor(program, "other.dat"), PathOf("home/.config/brindle/other.dat"));
}

TEST_F(TOptionsFileTest,
       StartUpLoadsAnExistingFileElseTakesTheDefaultsAndTheFirstSaveMakesTheFolder) {
  TScopedVariable xdg("XDG_CONFIG_HOME");
  xdg.Set(PathOf("config"));
  const std::string path = OptionsPathFor(PathOf("bin"));

  TDuplicateRemoveOptions options = Sample();
  // With no file, LoadOrSetDefaults returns false and applies the first-run defaults over Sample's
  // values without creating the folder.
  EXPECT_FALSE(options.LoadOrSetDefaults(path));
  EXPECT_TRUE(options.EnableSameContentSearch);
  EXPECT_FALSE(options.EnableSameFilenameSearch);
  EXPECT_EQ(options.AvailableMusicTypes, DefaultCategoryTypes(TEditFiletypeMode::sfmMusic));
  EXPECT_FALSE(fs::exists(PathOf("config/brindle")));

  // The first save creates the brindle folder with mode 0700 and the file with mode 0600.
  Sample().SaveToPath(path);
  struct stat status {};
  ASSERT_EQ(::stat(PathOf("config/brindle").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  TDuplicateRemoveOptions loaded;
  EXPECT_TRUE(loaded.LoadOrSetDefaults(path));
  EXPECT_EQ(loaded, Sample());

  // A damaged file is reported, not silently replaced by the defaults.
  WriteBytes(path, {1, 2, 3});
  TDuplicateRemoveOptions untouched = Sample();
  // Three bytes cannot be a valid file, so the load throws and Sample's values stay as they were.
  EXPECT_THROW(untouched.LoadOrSetDefaults(path), EOptionsFileError);
  EXPECT_EQ(untouched, Sample());
}

}  // namespace
}  // namespace brindle
