#include "cli/CliArguments.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "cli/CliCatalog.h"
#include "common/TextSplit.h"
#include "search/SearchTask.h"

namespace brindle::cli {
namespace {

using enum TSearchDuplicateMode;
using enum TSearchDuplicateFilterMode;

TStringArray SplitList(const std::string& text, char separator) {
  TStringArray items;
  SplitText(text, MakeSeparatorSet(std::string(1, separator)), false, items);
  return items;
}

TSearchDuplicateModes ParseCriteria(const std::string& text) {
  TSearchDuplicateModes modes;
  for (const auto& item : SplitList(text, ',')) {
    if (item == "name") {
      modes.Include(smSameFilename);
    } else if (item == "content") {
      modes.Include(smSameFileContent);
    } else if (item == "size") {
      modes.Include(smSameFileSize);
    } else {
      throw EUsageError("unknown criterion '" + item + "' in --criteria (use name, content, size)");
    }
  }
  if (modes.Empty()) throw EUsageError("--criteria needs at least one of name, content, size");
  return modes;
}

std::string MasksOfTypes(const std::string& text) {
  std::string masks;
  const TStringArray items = SplitList(text, ',');
  if (items.empty()) throw EUsageError("--types needs at least one category");
  for (const auto& item : items) {
    if (item == "all") {
      for (const auto& name : CategoryNames()) {
        std::string category;
        if (CategoryMasks(name, category) && !category.empty())
          masks += (masks.empty() ? "" : ";") + category;
      }
      continue;
    }
    std::string category;
    if (!CategoryMasks(item, category)) {
      std::string known;
      for (const auto& name : CategoryNames()) known += (known.empty() ? "" : ", ") + name;
      throw EUsageError("unknown file type '" + item + "' in --types (use " + known + " or all)");
    }
    if (!category.empty()) masks += (masks.empty() ? "" : ";") + category;
  }
  return masks;
}

// "*.a;*.b": every item must pass the search's mask test; empty items are not allowed.
std::string CheckMasks(const std::string& text) {
  const TStringArray items = SplitList(text, ';');
  if (items.empty()) throw EUsageError("--masks needs at least one mask such as \"*.mp3\"");
  for (const auto& item : items) {
    if (!IsAcceptedMask(item))
      throw EUsageError("malformed mask '" + item + "' in --masks (masks look like \"*.mp3\")");
  }
  return text;
}

// ">10M", "=1024", "<2G", "10K" (greater). Units: B, K, M, G (powers of 1024).
void ParseSize(const std::string& text, TSearchParameters& request) {
  std::size_t at = 0;
  std::int32_t mode = static_cast<std::int32_t>(TSizeCompareMode::scGreater);
  if (at < text.size() && (text[at] == '>' || text[at] == '=' || text[at] == '<')) {
    mode = static_cast<std::int32_t>(text[at] == '>'   ? TSizeCompareMode::scGreater
                                     : text[at] == '=' ? TSizeCompareMode::scEqual
                                                       : TSizeCompareMode::scLess);
    ++at;
  }
  std::size_t digitsEnd = at;
  while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
  const std::string digits = text.substr(at, digitsEnd - at);
  const std::string unit = text.substr(digitsEnd);
  std::int32_t unitMode = -1;
  if (unit.empty() || unit == "B" || unit == "b") unitMode = 0;
  if (unit == "K" || unit == "k" || unit == "KB" || unit == "KiB") unitMode = 1;
  if (unit == "M" || unit == "m" || unit == "MB" || unit == "MiB") unitMode = 2;
  if (unit == "G" || unit == "g" || unit == "GB" || unit == "GiB") unitMode = 3;
  if (digits.empty() || digits.size() > 12 || unitMode < 0)
    throw EUsageError("malformed --size '" + text + "' (examples: \">10M\", \"=1024\", \"<2G\")");
  request.Filter_FileSizeCompareMode = mode;
  request.Filter_FileSizeUnitMode = unitMode;
  request.Filter_FileSizeValue = std::stoll(digits);
  request.Filter_EnabledFileSize = true;
  request.SEarchDuplicateFilterModes.Include(sfmFileSize);
}

// "FROM..TO", either end may be left out.
void ParseDateRange(const std::string& option, const std::string& text, TDateTime& lower,
                    TDateTime& upper, bool& enabled, TSearchParameters& request) {
  const auto dots = text.find("..");
  if (dots == std::string::npos)
    throw EUsageError(option + " needs FROM..TO, for example 2024-01-01..2024-06-30");
  const std::string from = text.substr(0, dots);
  const std::string to = text.substr(dots + 2);
  lower = 0;
  upper = 2958465.0;  // 9999-12-31
  if (!from.empty()) {
    const auto value = ParseUtcDate(from);
    if (!value) throw EUsageError("malformed date '" + from + "' in " + option);
    lower = *value;
  }
  if (!to.empty()) {
    const auto value = ParseUtcDate(to);
    if (!value) throw EUsageError("malformed date '" + to + "' in " + option);
    // A bare day includes the whole day.
    upper = *value + (to.size() == 10 ? 1.0 - 1.0 / 86400000.0 : 0.0);
  }
  if (lower > upper) throw EUsageError(option + " ends before it starts");
  enabled = true;
  request.SEarchDuplicateFilterModes.Include(sfmFileDatetime);
}

}  // namespace

std::optional<TDateTime> ParseUtcDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  int fields = 0;
  if (text.size() == 10) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail);
    if (fields != 3) return std::nullopt;
  } else if (text.size() == 16) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &year, &month, &day, &hour,
                         &minute, &tail);
    if (fields != 5) return std::nullopt;
  } else if (text.size() == 19) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour,
                         &minute, &second, &tail);
    if (fields != 6) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
      year < 1900)
    return std::nullopt;
  tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  const time_t seconds = timegm(&parts);
  if (parts.tm_mday != day) return std::nullopt;  // 2024-02-31 and the like
  return UnixToDateTime(seconds);
}

TCliArguments ParseArguments(const std::vector<std::string>& args) {
  TCliArguments result;
  TSearchParameters& request = result.Request;
  std::optional<std::string> criteria;
  std::optional<std::string> types;
  std::optional<std::string> masks;
  std::string optionsFile;
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> filters;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::string {
      const auto equals = arg.find('=');
      if (arg.rfind("--", 0) == 0 && equals != std::string::npos) return arg.substr(equals + 1);
      if (i + 1 >= args.size()) throw EUsageError(arg + " needs a value");
      return args[++i];
    };
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, arg.find('=')) : arg;
    if (name.size() > 2 && name[0] == '-' && name != "--" && !seen.insert(name).second &&
        name != "--root")
      throw EUsageError(name + " given twice");
    if (name == "-h" || name == "--help") {
      result.ShowHelp = true;
    } else if (name == "--version") {
      result.ShowVersion = true;
    } else if (name == "--drives") {
      result.ListDrives = true;
    } else if (name == "--json") {
      result.Json = true;
    } else if (name == "--dry-run") {
      result.DryRun = true;
    } else if (name == "--progress") {
      result.Progress = 1;
    } else if (name == "--no-progress") {
      result.Progress = 0;
    } else if (name == "--criteria") {
      criteria = value();
    } else if (name == "--types") {
      types = value();
    } else if (name == "--masks") {
      masks = value();
    } else if (name == "--options") {
      optionsFile = value();
    } else if (name == "--size" || name == "--created" || name == "--modified" ||
               name == "--accessed") {
      filters.emplace_back(name, value());
    } else if (name == "--skip-hidden" || name == "--skip-system") {
      filters.emplace_back(name, "");
    } else if (name == "--delete" || name == "--trash" || name == "--move-to") {
      if (result.Action != TCliAction::caNone)
        throw EUsageError("choose one of --delete, --trash and --move-to");
      result.Action = name == "--delete"  ? TCliAction::caDelete
                      : name == "--trash" ? TCliAction::caTrash
                                          : TCliAction::caMove;
      if (result.Action == TCliAction::caMove) {
        result.MoveTarget = value();
        if (result.MoveTarget.empty()) throw EUsageError("--move-to needs a folder");
      }
    } else if (name == "--") {
      for (++i; i < args.size(); ++i) result.Roots.push_back(args[i]);
    } else if (!arg.empty() && arg[0] == '-') {
      throw EUsageError("unknown option " + arg + " (see --help)");
    } else {
      result.Roots.push_back(arg);
    }
  }
  if (result.ShowHelp || result.ShowVersion || result.ListDrives) return result;

  // The options file first: the command line's own choices take its place where given.
  request.SearchDuplicateModes = {smSameFileContent};
  if (!optionsFile.empty()) LoadRequestFromOptionsFile(optionsFile, request);
  if (criteria) request.SearchDuplicateModes = ParseCriteria(*criteria);
  if (types && masks) throw EUsageError("give either --types or --masks");
  if (masks) {
    request.Extensions = CheckMasks(*masks);
  } else if (types || optionsFile.empty()) {
    request.Extensions = MasksOfTypes(types ? *types : "all");
  }
  for (const auto& [option, text] : filters) {
    if (option == "--size") {
      ParseSize(text, request);
    } else if (option == "--created") {
      ParseDateRange(option, text, request.Filter_FileCreatedatetimeLess,
                     request.Filter_FileCreatedatetimeMore,
                     request.Filter_EnabledFileCreatedatetime, request);
    } else if (option == "--modified") {
      ParseDateRange(option, text, request.Filter_FileModifieddatetimeLess,
                     request.Filter_FileModifieddatetimeMore,
                     request.Filter_EnabledFileModifieddatetime, request);
    } else if (option == "--accessed") {
      ParseDateRange(option, text, request.Filter_FileAccessdatetimeLess,
                     request.Filter_FileAccessdatetimeMore,
                     request.Filter_EnabledFileAccessdatetime, request);
    } else if (option == "--skip-hidden") {
      request.Filter_EnabledSkipHiddenFile = true;
      request.SEarchDuplicateFilterModes.Include(sfmFileAttributes);
    } else if (option == "--skip-system") {
      request.Filter_EnabledSkipSystemFile = true;
      request.SEarchDuplicateFilterModes.Include(sfmFileAttributes);
    }
  }
  if (request.Extensions.empty())
    throw EUsageError("no file type is chosen: the categories or masks are empty");
  if (result.Roots.empty()) throw EUsageError("give at least one folder to search (see --help)");
  if (result.DryRun && result.Action == TCliAction::caNone)
    throw EUsageError("--dry-run goes with --delete, --trash or --move-to");
  return result;
}

const char* UsageText() {
  return R"(Usage: brindle-cli [OPTIONS] ROOT...
       brindle-cli --drives

Finds duplicate files under each ROOT (a mount point or any folder) and prints them in groups:
one path a line, a blank line between groups. Files count as duplicates when their bytes are
equal (the default), or by the criteria you choose. Nothing is changed unless you ask for
--delete, --trash or --move-to, which act on every file but the first of each group.

What to compare:
  --criteria LIST     any of name,content,size (default: content)
                        content: equal bytes (always among files of equal size)
                        size:    equal size       name: equal file name (ASCII case ignored)
  --types LIST        file categories: executable,documents,images,music,videos,phone,
                      console,archive, or all (default: all)
  --masks "LIST"      explicit masks instead of --types, e.g. "*.jpg;*.png"
  --options FILE      take categories, criteria and filters from an options.dat file
                      (options given on the command line take precedence)

Filters:
  --size LIMIT        size filter: ">10M", "=1024", "<2G" (units B, K, M, G = 1024^n;
                      no sign means greater than)
  --created FROM..TO  creation date range, UTC; dates YYYY-MM-DD[Thh:mm[:ss]];
  --modified FROM..TO either end may be left out: "2024-01-01.." or "..2023-12-31"
  --accessed FROM..TO
  --skip-hidden       leave out hidden files (NTFS/FAT hidden bit, else names starting with ".")
  --skip-system       leave out files with the NTFS/FAT system bit

Output:
  --json              one JSON object with the groups and a summary
  --progress          show progress on standard error (default: when it is a terminal)
  --no-progress       never show progress

Acting on the extra copies (every file but the first of each group):
  --delete            delete them
  --trash             move them to the trash (freedesktop.org trash of their filesystem)
  --move-to DIR       move them into DIR; a name taken there gets "_1", "_2"... before its extension
  --dry-run           only say what would be done
  Each file is checked again first: it must still have the size and modification time the
  search saw, and the group's first file must still exist unchanged; otherwise it is skipped.

Other:
  --drives            list the volumes with caption, free and total space
  --help, --version

Exit status: 0 the search ran (duplicates found or not); 1 no root could be searched or an
action failed or skipped a file; 2 usage error.

Examples:
  brindle-cli ~/Pictures /media/backup
  brindle-cli --types images,videos --size ">1M" --json /home
  brindle-cli --criteria name,size --masks "*.mp3;*.flac" ~/Music
  brindle-cli --move-to ~/dups --dry-run ~/Downloads
)";
}

}  // namespace brindle::cli
