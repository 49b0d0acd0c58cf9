/*
 * Writes duplicate groups to a JSON or CSV file and reads the JSON form back. The writers build
 * text group by group and hand it to TPartialFile, which writes it in pieces of about 1 MiB to a
 * temporary file, then syncs it and renames it over the final path. In the JSON form, a path that
 * is not UTF-8 also gets its exact bytes in hex, and a device goes out as a filesystem UUID when
 * one is known. The reader loads the whole file, and the parse callback passes each finished file
 * to ReadFile and each finished group to ReadGroup, which drop them from the tree. Any problem is
 * thrown by Refuse and turned into error.
 */
#include "search/ResultsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "common/DateTime.h"
#include "platform/FilesystemUuid.h"

namespace brindle {
namespace {

using nlohmann::json;

void AppendNumber(std::string& out, const char* key, std::int64_t value) {
  out += key;
  out += std::to_string(value);
}

void AppendIso(std::string& out, const char* key, TDateTime value) {
  char date[32];
  // FormatIsoUtc fills the 32-byte buffer and returns the length to append.
  const auto length = FormatIsoUtc(value, date);
  out += key;
  out += '"';
  out.append(date, length);
  out += '"';
}

// A JSON string in its readable form: bytes that are not UTF-8 become U+FFFD.
void AppendString(std::string& out, const std::string& text) {
  // No indent, with the separator unused, no escaping to ASCII, and the replace handler: bytes
  // that are not UTF-8 come out as U+FFFD instead of throwing.
  out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsUtf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

void AppendPath(std::string& out, const std::string& path) {
  out += "\"path\": ";
  AppendString(out, path);
  // A UTF-8 path is exact in its readable form; any other path also gets each byte as two
  // lowercase hex digits, high half first, so 0x2F becomes "2f".
  if (IsUtf8(path)) return;
  static constexpr char kHex[] = "0123456789abcdef";
  out += ", \"path_bytes\": \"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  out += '"';
}

// The UUIDs of the devices met so far: one look at /dev/disk/by-uuid per device.
std::string CachedUuid(std::uint64_t device) {
  // One map per thread, so it needs no lock. It is never emptied, and an empty answer is cached
  // too, so a device without a UUID is looked up once.
  thread_local std::map<std::uint64_t, std::string> cache;
  const auto found = cache.find(device);
  if (found != cache.end()) return found->second;
  return cache[device] = FilesystemUuidOf(device);
}

[[noreturn]] void Refuse(const std::string& what) {
  // ReadResultsFile catches this as std::exception and reports its text as the error.
  throw std::runtime_error(what);
}

const json& Member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) Refuse(std::string("a \"") + key + "\" is missing");
  return *found;
}

// low is inclusive. An unsigned value above INT64_MAX is refused first, since reading it as int64
// would wrap.
std::int64_t Integer(const json& object, const char* key, std::int64_t low) {
  const json& value = Member(object, key);
  if (!value.is_number_integer()) Refuse(std::string("\"") + key + "\" is not a whole number");
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
    Refuse(std::string("\"") + key + "\" is out of range");
  }
  const auto number = value.get<std::int64_t>();
  if (number < low) Refuse(std::string("\"") + key + "\" is out of range");
  return number;
}

std::uint64_t Unsigned(const json& object, const char* key) {
  const json& value = Member(object, key);
  // nlohmann stores a non-negative integer from the text as unsigned, so a negative number or a
  // fraction is refused here.
  if (!value.is_number_unsigned()) Refuse(std::string("\"") + key + "\" is not a whole number");
  return value.get<std::uint64_t>();
}

// Absent means nullopt; present but not a boolean is refused.
std::optional<bool> OptionalBool(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_boolean()) Refuse(std::string("\"") + key + "\" is not true or false");
  return found->get<bool>();
}

// Both cases are accepted; anything else gives -1, which PathOf refuses.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path's bytes: from path_bytes when present, never from the readable path beside it.
std::string PathOf(const json& file) {
  std::string path;
  // When path_bytes is present, the readable "path" beside it is not read at all.
  if (const auto bytes = file.find("path_bytes"); bytes != file.end()) {
    if (!bytes->is_string()) Refuse("a \"path_bytes\" is not text");
    const auto& hex = bytes->get_ref<const std::string&>();
    if (hex.size() % 2 != 0) Refuse("a \"path_bytes\" is not hexadecimal");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int high = HexDigit(hex[i]);
      const int low = HexDigit(hex[i + 1]);
      if (high < 0 || low < 0) Refuse("a \"path_bytes\" is not hexadecimal");
      // Two digits make one byte: "2f61" gives "/a".
      path += static_cast<char>(high * 16 + low);
    }
  } else {
    const json& readable = Member(file, "path");
    if (!readable.is_string()) Refuse("a \"path\" is not text");
    path = readable.get<std::string>();
    // U+FFFD is what AppendString writes in place of bytes that are not UTF-8, so a readable path
    // holding it without path_bytes cannot give back the true bytes.
    if (path.find("\xEF\xBF\xBD") != std::string::npos) {
      Refuse("a \"path\" was written in its readable form only");
    }
  }
  // The path must start with "/" and hold no NUL byte.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
    Refuse("a path is not a full path");
  }
  return path;
}

// Files, Checked and Keep grow in step, one entry per file, as ReadFile reads each one, and
// ReadGroup takes them and empties them. Devices maps each UUID seen to the current device number,
// and TopKey is the last key read at the top level.
struct TReadState {
  TOpenedResults Results;
  std::map<std::string, std::uint64_t> Devices;  // UUID -> device now
  std::vector<PFileProperties> Files;            // of the group being read
  std::vector<std::optional<bool>> Checked;
  std::vector<std::optional<bool>> Keep;
  std::string TopKey;
};

void ReadFile(TReadState& state, const json& file) {
  if (!file.is_object()) Refuse("a file is not an object");
  auto properties = std::make_unique<TFileProperties>();
  properties->FilePath = PathOf(file);
  properties->FileSize = Integer(file, "size", 0);
  const json& identity = Member(file, "identity");
  if (!identity.is_object()) Refuse("an \"identity\" is not an object");
  TFileIdentity& id = properties->FileIdentity;
  if (const auto uuid = identity.find("uuid"); uuid != identity.end()) {
    // A UUID longer than 64 bytes is refused before it is looked up.
    if (!uuid->is_string() || uuid->get_ref<const std::string&>().size() > 64) {
      Refuse("a \"uuid\" is not a filesystem UUID");
    }
    const auto& text = uuid->get_ref<const std::string&>();
    const auto known = state.Devices.find(text);
    // Each distinct UUID is resolved once per read, whatever the answer.
    id.Device = known != state.Devices.end() ? known->second
                                             : (state.Devices[text] = DeviceOfFilesystemUuid(text));
  } else {
    // Without a UUID, the stored device number is used as it stands.
    id.Device = Unsigned(identity, "device");
  }
  id.Inode = Unsigned(identity, "inode");
  id.Size = Integer(identity, "size", 0);
  // The times may be negative, down to INT64_MIN.
  id.ModifiedNs = Integer(identity, "modified_ns", INT64_MIN);
  id.ChangeNs = Integer(identity, "changed_ns", INT64_MIN);
  // The file's size must equal its identity's size, or the record is refused.
  if (id.Size != properties->FileSize) Refuse("a file's \"size\" differs from its identity");
  const std::int64_t crc = Integer(file, "crc32", 0);
  // The check value must fit in 32 bits: 0 through 0xFFFFFFFF.
  if (crc > 0xFFFFFFFFll) Refuse("\"crc32\" is out of range");
  properties->FileCheckValue = crc;
  // Whole seconds and the nanosecond rest: 1'500'000'000'250'000'000 gives 1'500'000'000 s and
  // 250'000'000 ns. The written "modified" text is not read; this time is rebuilt from
  // modified_ns.
  properties->FileModifieddatetime = UnixToDateTime(
      id.ModifiedNs / 1'000'000'000, static_cast<std::uint32_t>(id.ModifiedNs % 1'000'000'000));
  state.Checked.push_back(OptionalBool(file, "checked"));
  state.Keep.push_back(OptionalBool(file, "keep"));
  state.Files.push_back(std::move(properties));
}

// Runs at the end of a group object, after each of its file objects was taken by ReadFile and
// dropped, so by now the group's "files" array must be empty. Anything left in it, such as an
// element that is not an object, means the array is damaged.
void ReadGroup(TReadState& state, const json& group) {
  if (!group.is_object()) Refuse("a group is not an object");
  const json& extension = Member(group, "extension");
  if (!extension.is_string()) Refuse("an \"extension\" is not text");
  // The number is read as int64 with INT32_MIN as its low bound, then capped above, so it fits in
  // int32.
  const std::int64_t number = Integer(group, "group", INT32_MIN);
  if (number > INT32_MAX) Refuse("\"group\" is out of range");
  const auto proven = OptionalBool(group, "content_proven");
  if (!proven) Refuse("a \"content_proven\" is missing");
  const json& files = Member(group, "files");
  if (!files.is_array() || !files.empty()) Refuse("a group's \"files\" are damaged");
  if (state.Files.empty()) Refuse("a group has no files");
  const TSavedGroupKey key{extension.get<std::string>(), static_cast<std::int32_t>(number)};
  // The extension's map is made on first use; a second group with the same extension and number is
  // refused.
  auto& groups = state.Results.Maps[key.first];
  if (groups.count(key.second) != 0) Refuse("a group is listed twice");
  TDuplicateGroup& target = groups[key.second];
  target.ContentProven = *proven;
  std::vector<bool>& checks = state.Results.Checks[key];
  for (std::size_t i = 0; i < state.Files.size(); ++i) {
    // "checked" wins; otherwise "keep" gives its opposite; with neither, the first file is left
    // unchecked and the rest are checked. Three files without flags give false, true, true.
    if (state.Checked[i]) {
      checks.push_back(*state.Checked[i]);
    } else if (state.Keep[i]) {
      checks.push_back(!*state.Keep[i]);
    } else {
      checks.push_back(i != 0);
    }
  }
  // The vectors are emptied after the move so the next group starts from nothing.
  target.Files = std::move(state.Files);
  state.Files.clear();
  state.Checked.clear();
  state.Keep.clear();
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
  // O_NONBLOCK keeps an open on a FIFO from waiting for a writer; the S_ISREG check below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) error = std::strerror(errno);
  if (ok && !S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
    ok = false;
  }
  // The size is checked before the buffer is allocated.
  if (ok && info.st_size > kMaxResultsFileBytes) {
    error = "it is too large for a results file";
    ok = false;
  }
  if (ok) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // Reads until the buffer is full, retrying on EINTR. A read of 0, from a file that shrank, or
    // an error stops the loop, and the size check below reports it.
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done != text.size()) {
      error = "it could not be read whole";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Ends with ", " so the caller goes on with the next member of the same object; the reader refuses
// a file whose format or version differs.
void AppendResultsFormatJson(std::string& out) {
  out += "\"format\": \"";
  out += kResultsFormat;
  out += "\", \"version\": ";
  out += std::to_string(kResultsVersion);
  out += ", ";
}

// Starts with ", ", so the caller must already have written at least one member of the file's
// object. A missing checked value is simply left out.
void AppendResultsFileJson(std::string& out, const TFileProperties& file,
                           std::optional<bool> checked) {
  AppendIso(out, ", \"created\": ", file.FileCreatedatetime);
  if (checked) out += *checked ? ", \"checked\": true" : ", \"checked\": false";
  const TFileIdentity& id = file.FileIdentity;
  out += ", \"identity\": {";
  const std::string uuid = CachedUuid(id.Device);
  // An empty UUID means none is known, and the raw device number is written instead; the reader
  // accepts either form.
  if (uuid.empty()) {
    out += "\"device\": " + std::to_string(id.Device);
  } else {
    out += "\"uuid\": ";
    AppendString(out, uuid);
  }
  out += ", \"inode\": " + std::to_string(id.Inode);
  AppendNumber(out, ", \"size\": ", id.Size);
  AppendNumber(out, ", \"modified_ns\": ", id.ModifiedNs);
  AppendNumber(out, ", \"changed_ns\": ", id.ChangeNs);
  out += '}';
}

namespace {

// The file being written: a temporary name beside the final one, filled piece by piece so that
// a result of a million files never has its whole text in memory, and renamed over the final
// name only once all of it is on disk. Dropped without a trace if anything fails.
class TPartialFile {
 public:
  // Writes a temporary file beside path and renames it over path only in Commit.
  explicit TPartialFile(std::string path) : FPath(std::move(path)) {}
  ~TPartialFile() {
    // Unless Commit cleared FTemporary, the temporary file is removed, including after a failed
    // sync, close or rename.
    if (FFd >= 0) ::close(FFd);
    if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  }
  TPartialFile(const TPartialFile&) = delete;
  TPartialFile& operator=(const TPartialFile&) = delete;

  // A name of its own, so that a leftover of a run that died never stands in the way.
  bool Open(std::string& error) {
    // One counter for all instances and threads; together with the pid it gives each attempt a new
    // name. O_EXCL never opens an existing file: up to 100 names are tried on EEXIST, and any
    // other error stops at once.
    static std::atomic<unsigned> next{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = FPath + ".partial-" + std::to_string(::getpid()) + "-" +
                         std::to_string(next.fetch_add(1));
      FFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (FFd >= 0) {
        FTemporary = std::move(name);
        return true;
      }
      if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
    return false;
  }

  // Writes text once it holds enough to be worth a call (always when last), then empties it.
  bool Put(std::string& text, std::string& error, bool last = false) {
    // Below 1 MiB and not last, nothing is written and text keeps growing.
    if (!last && text.size() < kPieceBytes) return true;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = ::write(FFd, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write of 0 bytes is reported as a full disk.
        error = put == 0 ? std::strerror(ENOSPC) : std::strerror(errno);
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    text.clear();
    return true;
  }

  bool Commit(std::string& text, std::string& error) {
    if (!Put(text, error, true)) return false;
    // The data is synced before the rename, so the final name never points at a file whose bytes
    // are not on disk. FFd is cleared either way, so the destructor does not close it twice.
    if (::fsync(FFd) != 0 || ::close(FFd) != 0) {
      error = std::strerror(errno);
      FFd = -1;
      return false;
    }
    FFd = -1;
    // The rename replaces any file already at path in one step.
    if (::rename(FTemporary.c_str(), FPath.c_str()) != 0) {
      error = std::strerror(errno);
      return false;
    }
    FTemporary.clear();
    return true;
  }

 private:
  static constexpr std::size_t kPieceBytes = 1 << 20;
  std::string FPath;
  std::string FTemporary;
  int FFd = -1;
};

}  // namespace

// Each file after the first of a group is counted as an extra copy, whatever its checked flag.
// Sizes 10, 10 and -1 give 2 extra copies and 10 extra bytes.
bool WriteResultsFile(const std::string& path, const std::vector<TResultsFileGroup>& groups,
                      std::string& error) {
  TPartialFile out(path);
  if (!out.Open(error)) return false;
  std::string text = "{";
  AppendResultsFormatJson(text);
  text += "\"groups\": [";
  std::int64_t files = 0;
  std::int64_t extraCopies = 0;
  std::int64_t extraBytes = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const TResultsFileGroup& group = groups[g];
    // Every group but the first is preceded by a comma.
    text += g == 0 ? "\n  {\"extension\": " : ",\n  {\"extension\": ";
    AppendString(text, group.Extension);
    AppendNumber(text, ", \"group\": ", group.Number);
    text += group.ContentProven ? ", \"content_proven\": true" : ", \"content_proven\": false";
    text += ", \"files\": [";
    for (std::size_t f = 0; f < group.Files.size(); ++f) {
      const TFileProperties& file = *group.Files[f].first;
      text += f == 0 ? "\n    {" : ",\n    {";
      AppendPath(text, file.FilePath);
      AppendNumber(text, ", \"size\": ", file.FileSize);
      AppendNumber(text, ", \"crc32\": ", file.FileCheckValue);
      // The "modified" and "created" texts are for people; ReadResultsFile rebuilds the time from
      // modified_ns.
      AppendIso(text, ", \"modified\": ", file.FileModifieddatetime);
      AppendResultsFileJson(text, file, group.Files[f].second);
      text += '}';
      ++files;
      if (f > 0) {
        ++extraCopies;
        extraBytes += std::max<std::int64_t>(file.FileSize, 0);
      }
    }
    text += "]}";
    // Each group is added before the flush test, so a piece always ends on a group boundary.
    if (!out.Put(text, error)) return false;
  }
  // With no groups the array closes as "[],".
  text += groups.empty() ? "],\n" : "\n],\n";
  AppendNumber(text, "\"summary\": {\"groups\": ", static_cast<std::int64_t>(groups.size()));
  AppendNumber(text, ", \"files\": ", files);
  AppendNumber(text, ", \"extra_copies\": ", extraCopies);
  AppendNumber(text, ", \"extra_bytes\": ", extraBytes);
  text += "}}\n";
  return out.Commit(text, error);
}

bool WriteResultsCsv(const std::string& path, const std::vector<TResultsFileGroup>& groups,
                     std::string& error) {
  TPartialFile out(path);
  if (!out.Open(error)) return false;
  // CRLF line ends. Text fields are quoted with inner quotes doubled, so a"b becomes "a""b"; the
  // numbers and the date are unquoted.
  std::string text = "extension,group,path,size,modified,checked\r\n";
  auto quoted = [&text](const std::string& value) {
    text += '"';
    for (const char c : value) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  };
  for (const TResultsFileGroup& group : groups) {
    for (const auto& [file, checked] : group.Files) {
      quoted(group.Extension);
      text += ',' + std::to_string(group.Number) + ',';
      quoted(file->FilePath);
      text += ',' + std::to_string(file->FileSize) + ',';
      char date[32];
      text.append(date, FormatIsoUtc(file->FileModifieddatetime, date));
      text += checked ? ",yes\r\n" : ",no\r\n";
    }
    // Flushed per group, once a piece reaches about 1 MiB.
    if (!out.Put(text, error)) return false;
  }
  return out.Commit(text, error);
}

// The document is parsed with a callback that takes each file and each group as soon as it is
// complete and drops it from the tree: a result of a million files never exists twice in
// memory as JSON values.
bool ReadResultsFile(const std::string& path, TOpenedResults& results, std::string& error) {
  // The whole file, no larger than kMaxResultsFileBytes, is read into memory before parsing.
  std::string text;
  if (!ReadText(path, text, error)) return false;
  TReadState state;
  try {
    const json::parser_callback_t take = [&state](int depth, json::parse_event_t event,
                                                  json& parsed) {
      // Keys at depth 1 are the root's member names, so TopKey tells which top-level member is
      // being parsed.
      if (event == json::parse_event_t::key && depth == 1) {
        state.TopKey = parsed.get<std::string>();
      }
      // Only the ends of objects inside "groups" are taken; objects under any other member stay in
      // the tree.
      if (state.TopKey != "groups" || event != json::parse_event_t::object_end) return true;
      // Depth 4 is a file object inside a group's "files" array, and depth 2 is a group. Returning
      // false drops the value, which is why both arrays are empty by the time the parse ends.
      if (depth == 4) {
        ReadFile(state, parsed);
        return false;
      }
      if (depth == 2) {
        ReadGroup(state, parsed);
        return false;
      }
      return true;
    };
    const json root = json::parse(text, take);
    if (!root.is_object()) Refuse("it is not a results file");
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() || *format != kResultsFormat) {
      Refuse("it is not a results file of this program");
    }
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kResultsVersion) {
      Refuse("it is a results file of another version");
    }
    const auto groups = root.find("groups");
    // "groups" must be there, be an array, and be empty, since every group in it was taken by the
    // callback.
    if (groups == root.end() || !groups->is_array() || !groups->empty()) {
      Refuse("its \"groups\" are missing or damaged");
    }
    // Files read after the last group ended were never claimed by a group.
    if (!state.Files.empty()) Refuse("a file lies outside any group");
  } catch (const json::parse_error& damaged) {
    // The message gives the byte where the parser stopped.
    error = "it is damaged (not valid JSON at byte " + std::to_string(damaged.byte) + ")";
    return false;
  } catch (const std::exception& wrong) {
    error = wrong.what();
    return false;
  }
  // results changes only here, after the whole file has been accepted.
  results = std::move(state.Results);
  return true;
}

}  // namespace brindle
