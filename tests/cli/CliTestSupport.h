#pragma once
// What the tests of brindle-cli share: a run of RunCli in-process with its output and standard
// error caught in memory, and a fixture with a temporary tree.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "support/TempTree.h"

namespace brindle::test {

namespace fs = std::filesystem;

// The actions write the journal into the data folder and searches fill the checksum cache in
// the cache folder: temporary ones, never the user's.
class TDataFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    FTree = std::make_unique<TTempTree>();
    ::setenv("XDG_DATA_HOME", FTree->MakeDir("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", FTree->MakeDir("cache").c_str(), 1);
  }
  void TearDown() override { FTree.reset(); }

 private:
  std::unique_ptr<TTempTree> FTree;
};
inline const auto* const kDataFolder =
    ::testing::AddGlobalTestEnvironment(new TDataFolderEnvironment);

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// A stream into memory; Text() closes it and returns what was written.
class TMemoryStream {
 public:
  TMemoryStream() : FStream(open_memstream(&FBuffer, &FSize)) {}
  ~TMemoryStream() {
    Close();
    std::free(FBuffer);
  }
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;
  [[nodiscard]] std::FILE* Get() const { return FStream; }
  std::string Text() {
    Close();
    return std::string(FBuffer, FSize);
  }

 private:
  void Close() {
    if (FStream != nullptr) std::fclose(FStream);
    FStream = nullptr;
  }
  char* FBuffer = nullptr;
  std::size_t FSize = 0;
  std::FILE* FStream;
};

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& arg : args) joined += arg + " ";
  return joined;
}

class TCliTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& relative, const std::string& content) {
    return Tree.WriteFile(relative, content);
  }

  static TRun Run(const std::vector<std::string>& args) { return RunWithErr(args, nullptr); }

  // Runs with standard error going to err when given (it is then the caller's to read).
  static TRun RunWithErr(const std::vector<std::string>& args, std::FILE* err) {
    TMemoryStream out;
    TMemoryStream ownErr;
    TRun run;
    run.Status = brindle::cli::RunCli(args, out.Get(), err != nullptr ? err : ownErr.Get());
    run.Out = out.Text();
    run.Err = ownErr.Text();
    return run;
  }

  std::string Root(const std::string& relative = "tree") { return Tree.Path(relative); }

  TTempTree Tree;
};

}  // namespace brindle::test
