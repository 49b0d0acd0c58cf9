/*
 * Parses brindle-cli's command line into TCliArguments and builds its usage text, both from the
 * one kOptions table. ParseArguments first walks the arguments, setting switches and actions
 * directly and holding back criteria, types, masks and filter values as raw text. After that loop
 * it loads the options file or the default categories, lays the held values on top, builds the
 * search parameters, and writes the date ranges straight into them. The helpers ParseCriteria,
 * ParseTypes, CheckMasks, ParseSize and ParseDateRange each check one option's value and throw
 * EUsageError naming that option. ParseUtcDate reads the accepted date forms as UTC.
 */
#include "cli/CliArguments.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <set>
#include <string_view>

#include "common/TextSplit.h"
#include "options/SearchRequest.h"
#include "search/SearchTask.h"

namespace brindle::cli {
namespace {

using enum TSearchDuplicateMode;
using enum TSearchDuplicateFilterMode;

// Splits text at every occurrence of the one separator character, through SplitText.
TStringArray SplitList(const std::string& text, char separator) {
  TStringArray items;
  SplitText(text, MakeSeparatorSet(std::string(1, separator)), false, items);
  return items;
}

// Each item must be one of the three names; a repeated name just includes the same mode again. A
// list that yields no mode at all is refused.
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

// "all" includes every category and may be combined with other names. An unknown name throws a
// message listing the command names of kAllFileTypeCategories, so that list is the one shown to
// the user.
TFileTypeCategories ParseTypes(const std::string& text) {
  TFileTypeCategories categories;
  const TStringArray items = SplitList(text, ',');
  if (items.empty()) throw EUsageError("--types needs at least one category");
  for (const auto& item : items) {
    if (item == "all") {
      for (const TEditFiletypeMode mode : kAllFileTypeCategories) categories.Include(mode);
      continue;
    }
    const auto mode = FindFileTypeCategory(item);
    if (!mode) {
      std::string known;
      for (const TEditFiletypeMode each : kAllFileTypeCategories)
        known += (known.empty() ? "" : ", ") + std::string(FileTypeCategoryCommandName(each));
      throw EUsageError("unknown file type '" + item + "' in --types (use " + known + " or all)");
    }
    categories.Include(*mode);
  }
  return categories;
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
void ParseSize(const std::string& text, TDuplicateRemoveOptions& options) {
  // Example ">10M": the sign selects scGreater and moves at past it, the digits are "10", and unit
  // "M" gives unitMode 2. With no sign, the mode stays scGreater.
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
  // Everything after the digits is the unit, so "10 M" leaves the unit " M", matches no unit and
  // throws.
  const std::string unit = text.substr(digitsEnd);
  int unitMode = -1;
  if (unit.empty() || unit == "B" || unit == "b") unitMode = 0;
  if (unit == "K" || unit == "k" || unit == "KB" || unit == "KiB") unitMode = 1;
  if (unit == "M" || unit == "m" || unit == "MB" || unit == "MiB") unitMode = 2;
  if (unit == "G" || unit == "g" || unit == "GB" || unit == "GiB") unitMode = 3;
  // Refuses a missing number (">M") or an unknown unit. unitMode is also the power of 1024 used
  // below.
  if (digitsEnd == at || unitMode < 0)
    throw EUsageError("malformed --size '" + text + "' (examples: \">10M\", \"=1024\", \"<2G\")");
  // The search compares sizes in bytes as signed 64-bit numbers: a limit beyond that would
  // wrap around and match files it should not.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + digitsEnd, value);
  // largest is the biggest count of the unit that still fits once multiplied by 1024^unitMode; for
  // M it is INT64_MAX >> 20. A digit run too long for uint64 makes from_chars report an error,
  // which also lands in the throw below.
  const std::uint64_t largest =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) >> (10 * unitMode);
  if (error != std::errc() || end != text.data() + digitsEnd || value > largest)
    throw EUsageError("--size '" + text + "' is too large (at most 8 EiB)");
  // The limit is stored as a count of the unit, with the unit mode beside it, not converted to
  // bytes here.
  options.EnableFilesizeFilter = true;
  options.FilterSizeCompareMode = mode;
  options.FilterSizeUnitMode = unitMode;
  options.FilterSizeValue = static_cast<std::int64_t>(value);
}

// "FROM..TO", either end may be left out.
void ParseDateRange(const std::string& option, const std::string& text, TDateTime& lower,
                    TDateTime& upper, bool& enabled, TSearchParameters& request) {
  // find takes the first "..", so "..2023-12-31" gives an empty from and "2024-01-01.." an empty
  // to.
  const auto dots = text.find("..");
  if (dots == std::string::npos)
    throw EUsageError(option + " needs FROM..TO, for example 2024-01-01..2024-06-30");
  const std::string from = text.substr(0, dots);
  const std::string to = text.substr(dots + 2);
  // A missing from leaves lower at 0, and a missing to leaves upper at the preset end.
  lower = 0;
  upper = 2958465.0;  // 9999-12-31
  if (!from.empty()) {
    const auto value = ParseUtcDate(from);
    if (!value) throw EUsageError("malformed date '" + from + "' in " + option);
    lower = *value;
  }
  // A 10-character to is a bare date. upper moves to one millisecond before the next day (86400000
  // ms in a day), so "..2024-06-30" still matches files from 23:59:59 that day.
  if (!to.empty()) {
    const auto value = ParseUtcDate(to);
    if (!value) throw EUsageError("malformed date '" + to + "' in " + option);
    // A bare day includes the whole day.
    upper = *value + (to.size() == 10 ? 1.0 - 1.0 / 86400000.0 : 0.0);
  }
  // Equal ends are allowed; only a range that ends before it starts is refused.
  if (lower > upper) throw EUsageError(option + " ends before it starts");
  // The date filter mode is switched on in the request itself, because these bounds are written
  // after BuildSearchParameters.
  enabled = true;
  request.SEarchDuplicateFilterModes.Include(sfmFileDatetime);
}

}  // namespace

// Accepts exactly YYYY-MM-DD, YYYY-MM-DDThh:mm or YYYY-MM-DDThh:mm:ss, chosen by length. The
// trailing %c must stay unfilled: "2024-1-011" reads 2024, 1, 01 and then "1" into tail, giving 4
// conversions, and is refused.
std::optional<TDateTime> ParseUtcDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  int fields = 0;
  if (text.size() == 10) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail);
    if (fields != 3) return std::nullopt;
  } else if (text.size() == 16) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &year, &month, &day, &hour, &minute,
                         &tail);
    if (fields != 5) return std::nullopt;
  } else if (text.size() == 19) {
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour,
                         &minute, &second, &tail);
    if (fields != 6) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Bounds each field on its own; a day 31 in a shorter month passes here and is caught after
  // timegm.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
      year < 1900)
    return std::nullopt;
  // Zero-initialised, so the fields not set below start at 0. timegm reads the fields as UTC,
  // normalises any overflow, and writes the normalised date back into parts.
  tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  const time_t seconds = timegm(&parts);
  if (parts.tm_mday != day) return std::nullopt;  // 2024-02-31 and the like
  // The seconds since the Unix epoch are converted by UnixToDateTime.
  return UnixToDateTime(seconds);
}

namespace {

// Every option of brindle-cli, in the order the usage text shows them. The parser and the
// usage text both read this table, so an option cannot be accepted without being documented.
enum class TOptionId : std::uint8_t {
  oiCriteria,
  oiTypes,
  oiMasks,
  oiOptions,
  oiSize,
  oiCreated,
  oiModified,
  oiAccessed,
  oiSkipHidden,
  oiSkipSystem,
  oiKeep,
  oiReference,
  oiJson,
  oiProgress,
  oiNoProgress,
  oiDelete,
  oiTrash,
  oiMoveTo,
  oiLink,
  oiDryRun,
  oiNoCache,
  oiHistory,
  oiUndo,
  oiDrives,
  oiHelp,
  oiVersion
};

// One row of kOptions. A null Value is what makes the parser refuse "=value" and never take the
// next argument.
struct TOptionSpec {
  TOptionId Id;
  const char* Name;
  const char* Value;    // the value's placeholder; nullptr for a switch
  const char* Section;  // heading of its block in the usage text
  const char* Help;     // lines after the first are indented under the first
};

// UsageText starts a new heading whenever a row's Section text differs from the row before.
constexpr const char* kCompare = "What to compare";
constexpr const char* kFilters = "Filters";
constexpr const char* kKeep = "Choosing what to keep";
constexpr const char* kOutput = "Output";
constexpr const char* kActions = "Acting on the extra copies (the files of each group not kept)";
constexpr const char* kJournal = "Journal of actions (no ROOT; output on standard output)";
constexpr const char* kOther = "Other";

// Row order is the usage order. --no-cache sits after the action rows with kCompare, so the usage
// text shows a second "What to compare" block there. --accessed has empty help and prints alone,
// under the help of the two rows above it.
constexpr TOptionSpec kOptions[] = {
    {TOptionId::oiCriteria, "--criteria", "LIST", kCompare,
     "any of name,content,size (default: content)\n"
     "  content: equal bytes (always among files of equal size)\n"
     "  size:    equal size       name: equal file name (ASCII case ignored)"},
    {TOptionId::oiTypes, "--types", "LIST", kCompare,
     "file categories: executable,documents,images,music,videos,phone,\n"
     "console,archive, or all (default: all)"},
    {TOptionId::oiMasks, "--masks", "\"LIST\"", kCompare,
     "explicit masks instead of --types, e.g. \"*.jpg;*.png\""},
    {TOptionId::oiOptions, "--options", "FILE", kCompare,
     "take categories, criteria and filters from an options.dat file\n"
     "(options given on the command line take precedence)"},
    {TOptionId::oiSize, "--size", "LIMIT", kFilters,
     "size filter: \">10M\", \"=1024\", \"<2G\" (units B, K, M, G = 1024^n;\n"
     "no sign means greater than; at most 8 EiB)"},
    {TOptionId::oiCreated, "--created", "FROM..TO", kFilters,
     "creation date range, UTC; dates YYYY-MM-DD[Thh:mm[:ss]];"},
    {TOptionId::oiModified, "--modified", "FROM..TO", kFilters,
     "either end may be left out: \"2024-01-01..\" or \"..2023-12-31\""},
    {TOptionId::oiAccessed, "--accessed", "FROM..TO", kFilters, ""},
    {TOptionId::oiSkipHidden, "--skip-hidden", nullptr, kFilters,
     "leave out hidden files (NTFS/FAT hidden bit, else names starting with \".\")"},
    {TOptionId::oiSkipSystem, "--skip-system", nullptr, kFilters,
     "leave out files with the NTFS/FAT system bit"},
    {TOptionId::oiKeep, "--keep", "RULE", kKeep,
     "which file of each group is kept; repeat it for a chain, applied in\n"
     "order, each rule narrowing the files left (one that matches none\n"
     "leaves them all); ties go to the smallest path in byte order:\n"
     "  first          the search's own order (the default)\n"
     "  newest         latest modification time (oldest: earliest)\n"
     "  shortest-path  fewest bytes of the path as reported (longest-path)\n"
     "  shallowest     fewest folder levels of that path (deepest: most)\n"
     "  name:GLOB      file names matching GLOB (fnmatch, case-sensitive)\n"
     "  in:DIR         files inside DIR"},
    {TOptionId::oiReference, "--reference", "DIR", kKeep,
     "files inside DIR are always kept and never acted on; a group with\n"
     "such files keeps all of them and no other. Inside is decided on the\n"
     "filesystem: links, bind mounts and hard links of files inside count.\n"
     "DIR is searched too when no ROOT holds it. Repeatable."},
    {TOptionId::oiJson, "--json", nullptr, kOutput,
     "one JSON object with the groups and a summary; each file says\n"
     "whether it is kept (\"keep\")"},
    {TOptionId::oiProgress, "--progress", nullptr, kOutput,
     "show progress on standard error (default: when it is a terminal)"},
    {TOptionId::oiNoProgress, "--no-progress", nullptr, kOutput, "never show progress"},
    {TOptionId::oiDelete, "--delete", nullptr, kActions, "delete them"},
    {TOptionId::oiTrash, "--trash", nullptr, kActions,
     "move them to the trash (freedesktop.org trash of their filesystem)"},
    {TOptionId::oiMoveTo, "--move-to", "DIR", kActions,
     "move them into DIR; a name taken there gets \"_1\", \"_2\"...\n"
     "before its extension"},
    {TOptionId::oiLink, "--link", "KIND", kActions,
     "replace them by links to a file their group keeps, every path\n"
     "kept: shared (the filesystem shares the equal extents after comparing\n"
     "the bytes itself; btrfs, XFS) or hard (one file under both names)"},
    {TOptionId::oiDryRun, "--dry-run", nullptr, kActions, "only say what would be done"},
    {TOptionId::oiNoCache, "--no-cache", nullptr, kCompare,
     "neither use nor fill the checksum cache (it only ever proves files different)"},
    {TOptionId::oiHistory, "--history", nullptr, kJournal,
     "list the recorded runs: id, local date and time, action, files, bytes"},
    {TOptionId::oiUndo, "--undo", "last|ID", kJournal,
     "put back what a run trashed, moved or hard-linked, never replacing\n"
     "a file (last: the newest run not undone)"},
    {TOptionId::oiDrives, "--drives", nullptr, kOther,
     "list the volumes with caption, free and total space"},
    {TOptionId::oiHelp, "--help", nullptr, kOther, "this text (also -h)"},
    {TOptionId::oiVersion, "--version", nullptr, kOther, "the version"},
};

// Matches the full name exactly and case-sensitively. "-h" is the only short alias and is resolved
// by looking up "--help"; any other single-dash option is unknown.
const TOptionSpec* FindOption(const std::string& name) {
  if (name == "-h") return FindOption("--help");
  for (const TOptionSpec& option : kOptions) {
    if (name == option.Name) return &option;
  }
  return nullptr;
}

// A second, different action option throws. Repeats of the same option are already caught by the
// given-twice check.
void SetAction(TCliArguments& result, TCliAction action) {
  if (result.Action != TCliAction::caNone)
    throw EUsageError("choose one of --delete, --trash, --move-to and --link");
  result.Action = action;
}

// Names the option behind an action, for error messages; both link kinds come from --link.
const char* ActionOption(TCliAction action) {
  switch (action) {
    case TCliAction::caDelete:
      return "--delete";
    case TCliAction::caTrash:
      return "--trash";
    case TCliAction::caMove:
      return "--move-to";
    case TCliAction::caShareExtents:
    case TCliAction::caHardLink:
      return "--link";
    case TCliAction::caNone:
      break;
  }
  return "";
}

}  // namespace

// The loop only records values. The options file and the defaults are applied after it, so a
// command-line value overrides the file's wherever it appears.
TCliArguments ParseArguments(const std::vector<std::string>& args) {
  TCliArguments result;
  TSearchParameters& request = result.Request;
  // Held raw until the options file is loaded.
  std::optional<std::string> criteria;
  std::optional<std::string> types;
  std::optional<std::string> masks;
  std::string optionsFile;
  // Ids already met, for the given-twice check; --keep and --reference skip it.
  std::set<TOptionId> seen;
  // Filter options in command-line order with their raw values. They are applied later, partly
  // before and partly after the search parameters are built.
  std::vector<std::pair<TOptionId, std::string>> filters;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is a root, even if it starts with "-".
    if (arg == "--") {
      for (++i; i < args.size(); ++i) result.Roots.push_back(args[i]);
      break;
    }
    // An empty argument also counts as a root. A lone "-" starts with "-", so it is looked up as
    // an option and refused.
    if (arg.empty() || arg[0] != '-') {
      result.Roots.push_back(arg);
      continue;
    }
    // Only arguments starting with "--" may carry "=value", split at the first "=". "--size==1024"
    // gives the name "--size" and the value "=1024", while "-h=x" is looked up whole and is
    // unknown.
    const auto equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const TOptionSpec* option = FindOption(name);
    if (option == nullptr) throw EUsageError("unknown option " + arg + " (see --help)");
    const bool repeatable = option->Id == TOptionId::oiKeep || option->Id == TOptionId::oiReference;
    // set::insert reports false for an id already present, which marks the option as given twice.
    if (!repeatable && !seen.insert(option->Id).second) throw EUsageError(name + " given twice");
    std::string value;
    if (option->Value == nullptr) {
      if (equals != std::string::npos) throw EUsageError(name + " takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      // A separate value is the next argument, whatever it looks like, so "--move-to --delete"
      // takes "--delete" as the folder.
      if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
      value = args[++i];
    }
    using enum TOptionId;
    switch (option->Id) {
      case oiHelp:
        result.ShowHelp = true;
        break;
      case oiVersion:
        result.ShowVersion = true;
        break;
      case oiDrives:
        result.ListDrives = true;
        break;
      case oiKeep: {
        TKeepRule rule;
        std::string error;
        // ParseKeepRule fills error with the reason, which is appended after "--keep ".
        if (!ParseKeepRule(value, rule, error)) throw EUsageError("--keep " + error);
        // Rules keep their command-line order, which is the order of the keep chain.
        result.Keep.Rules.push_back(std::move(rule));
        break;
      }
      case oiReference:
        if (value.empty()) throw EUsageError("--reference needs a folder");
        result.ReferenceFolders.push_back(value);
        break;
      case oiJson:
        result.Json = true;
        break;
      case oiDryRun:
        result.DryRun = true;
        break;
      case oiNoCache:
        result.NoCache = true;
        break;
      case oiHistory:
        result.History = true;
        break;
      case oiUndo:
        if (value.empty()) throw EUsageError("--undo needs last or a run's id");
        result.Undo = value;
        break;
      case oiProgress:
      case oiNoProgress:
        // Progress is -1 until one of the two options sets it. They are different ids, so this is
        // where giving both is caught.
        if (result.Progress != -1) throw EUsageError("choose one of --progress and --no-progress");
        result.Progress = option->Id == oiProgress ? 1 : 0;
        break;
      case oiCriteria:
        criteria = value;
        break;
      case oiTypes:
        types = value;
        break;
      case oiMasks:
        masks = value;
        break;
      case oiOptions:
        optionsFile = value;
        break;
      case oiSize:
      case oiCreated:
      case oiModified:
      case oiAccessed:
      case oiSkipHidden:
      case oiSkipSystem:
        // Not parsed yet: size and attribute filters write into options, which loading the file
        // would overwrite, and date filters write into the built request.
        filters.emplace_back(option->Id, value);
        break;
      case oiDelete:
        SetAction(result, TCliAction::caDelete);
        break;
      case oiTrash:
        SetAction(result, TCliAction::caTrash);
        break;
      case oiMoveTo:
        SetAction(result, TCliAction::caMove);
        // SetAction runs first, so a clash with another action is reported before an empty folder.
        if (value.empty()) throw EUsageError("--move-to needs a folder");
        result.MoveTarget = value;
        break;
      case oiLink:
        if (value != "shared" && value != "hard")
          throw EUsageError("--link needs shared or hard, not '" + value + "'");
        // Only "shared" and "hard" get this far.
        SetAction(result, value == "shared" ? TCliAction::caShareExtents : TCliAction::caHardLink);
        break;
    }
  }
  // Help, version and drives return before every later check, so missing roots or a missing action
  // do not stop them.
  if (result.ShowHelp || result.ShowVersion || result.ListDrives) return result;
  // History and undo need no search, so they return before the options file and the held criteria,
  // types and filters are looked at; those are not used.
  if (result.History || !result.Undo.empty()) {
    if (result.History && !result.Undo.empty())
      throw EUsageError("choose one of --history and --undo");
    if (!result.Roots.empty() || result.Action != TCliAction::caNone)
      throw EUsageError("--history and --undo take no folder and no action");
    return result;
  }

  // The request is built the way the wizard builds it, from the options (an options file, or
  // the catalog's lists) and the choices; the command line's own choices take the place of the
  // file's where given.
  TDuplicateRemoveOptions options;
  // Each category starts with its default types, which an options file may replace.
  for (const TEditFiletypeMode mode : kAllFileTypeCategories)
    options.AvailableTypes(mode) = DefaultCategoryTypes(mode);
  TSearchChoices choices;
  if (!optionsFile.empty()) {
    options.LoadFromPath(optionsFile);
    choices = SearchChoicesFromOptions(options);
    choices.Roots.clear();  // the command line names the roots
  } else {
    // Without a file, every category is searched.
    for (const TEditFiletypeMode mode : kAllFileTypeCategories) choices.Categories.Include(mode);
  }
  // An options file may have no criterion on; the wizard refuses that, the command line keeps
  // its default.
  if (choices.SearchDuplicateModes.Empty()) choices.SearchDuplicateModes = {smSameFileContent};
  // An explicit --criteria replaces both the file's criteria and the default.
  if (criteria) choices.SearchDuplicateModes = ParseCriteria(*criteria);
  // Checked only here, so the order of the two options does not matter.
  if (types && masks) throw EUsageError("give either --types or --masks");
  if (types) choices.Categories = ParseTypes(*types);
  for (const auto& [id, text] : filters) {
    using enum TOptionId;
    if (id == oiSize) {
      // ParseSize writes straight into options, replacing any size limit from the file, and the
      // size filter mode is switched on even if the file left it off.
      ParseSize(text, options);
      choices.SearchDuplicateFilterModes.Include(sfmFileSize);
    } else if (id == oiSkipHidden || id == oiSkipSystem) {
      // An attribute filter that the file leaves off holds only what the command line asks.
      if (!choices.SearchDuplicateFilterModes.Contains(sfmFileAttributes)) {
        options.FilterEnabledSkipHiddenFile = false;
        options.FilterEnabledSkipSystemFile = false;
        choices.SearchDuplicateFilterModes.Include(sfmFileAttributes);
      }
      (id == oiSkipHidden ? options.FilterEnabledSkipHiddenFile
                          : options.FilterEnabledSkipSystemFile) = true;
    }
  }
  // Built only once options hold every command-line size and attribute filter; masks and dates are
  // applied afterwards, to the parameters themselves.
  request = BuildSearchParameters(choices, options);
  // --masks replaces the extensions the categories produced.
  if (masks) request.Extensions = CheckMasks(*masks);
  // Command-line dates are UTC already: they replace the converted bounds of the file.
  for (const auto& [id, text] : filters) {
    using enum TOptionId;
    if (id == oiCreated) {
      ParseDateRange("--created", text, request.Filter_FileCreatedatetimeLess,
                     request.Filter_FileCreatedatetimeMore,
                     request.Filter_EnabledFileCreatedatetime, request);
    } else if (id == oiModified) {
      ParseDateRange("--modified", text, request.Filter_FileModifieddatetimeLess,
                     request.Filter_FileModifieddatetimeMore,
                     request.Filter_EnabledFileModifieddatetime, request);
    } else if (id == oiAccessed) {
      ParseDateRange("--accessed", text, request.Filter_FileAccessdatetimeLess,
                     request.Filter_FileAccessdatetimeMore,
                     request.Filter_EnabledFileAccessdatetime, request);
    }
  }
  // Empty when the chosen categories hold no types and no masks were given.
  if (request.Extensions.empty())
    throw EUsageError("no file type is chosen: the categories or masks are empty");
  // Roots are required only for a search; help, drives, history and undo have already returned.
  if (result.Roots.empty()) throw EUsageError("give at least one folder to search (see --help)");
  // A dry run needs an action to describe.
  if (result.DryRun && result.Action == TCliAction::caNone)
    throw EUsageError("--dry-run goes with --delete, --trash, --move-to or --link");
  // Files that merely share a name or a size may hold different bytes: removing one of them
  // could remove the only copy of its content.
  if (result.Action != TCliAction::caNone &&
      !request.SearchDuplicateModes.Contains(smSameFileContent))
    throw EUsageError(std::string(ActionOption(result.Action)) +
                      " acts only on files proven equal byte for byte; add content to the "
                      "criteria (for example --criteria name,content)");
  return result;
}

// Builds the text from fixed prose and the kOptions rows. Each option starts its own line, with
// its help beginning at column kHelpColumn.
std::string UsageText() {
  std::string text =
      "Usage: brindle-cli [OPTIONS] ROOT...\n"
      "       brindle-cli --drives [--json]\n"
      "       brindle-cli --history [--json] | --undo last|ID\n"
      "\n"
      "Finds duplicate files under each ROOT (a mount point or any folder) and prints them in "
      "groups:\n"
      "one path a line, a blank line between groups. Files count as duplicates when their bytes "
      "are\n"
      "equal (the default), or by the criteria you choose. Nothing is changed unless you ask for\n"
      "--delete, --trash, --move-to or --link, which act on every file of a group but the ones\n"
      "kept (the first, unless --keep or --reference choose), and only when content is among the\n"
      "criteria.\n";
  // Example: "  --criteria LIST" is 17 characters, so 5 spaces pad it to column 22. A left part of
  // 22 characters or more puts its help on the next line, indented to 22.
  constexpr std::size_t kHelpColumn = 22;
  const char* section = nullptr;
  for (const TOptionSpec& option : kOptions) {
    // Compares heading text, not pointers, to decide on a new section.
    if (section == nullptr || std::string_view(section) != option.Section) {
      section = option.Section;
      text += "\n";
      text += section;
      text += ":\n";
    }
    std::string left = std::string("  ") + option.Name;
    if (option.Value != nullptr) left += std::string(" ") + option.Value;
    std::string_view help = option.Help;
    if (left.size() + 1 > kHelpColumn && !help.empty()) {
      text += left + "\n" + std::string(kHelpColumn, ' ');
    } else {
      // An option with empty help gets no padding, only the newline from the loop below.
      text += left + std::string(help.empty() ? 0 : kHelpColumn - left.size(), ' ');
    }
    // Each later help line is indented to column 22 and keeps its own leading spaces on top, so
    // the "content:" sub-lines of --criteria sit two columns deeper.
    for (std::size_t lineStart = 0;;) {
      const std::size_t lineEnd = help.find('\n', lineStart);
      text += help.substr(lineStart, lineEnd - lineStart);
      text += '\n';
      if (lineEnd == std::string_view::npos) break;
      lineStart = lineEnd + 1;
      text += std::string(kHelpColumn, ' ');
    }
  }
  text +=
      "\n"
      "Before an action each file is checked again: it must still be the very file the search "
      "saw,\n"
      "outside every reference folder, and a kept file of its group must still exist unchanged;\n"
      "otherwise it is skipped. Ctrl-C during actions finishes the file in hand and stops.\n"
      "A search without --json ends with a line on standard error: \"G groups, E extra copies,\n"
      "B bytes in extra copies\", counting the files not kept.\n"
      "\n"
      "Hard-linked files are one file under several names: a later edit through any of them\n"
      "changes them all, and they have one owner, one mode and one set of times. Shared extents\n"
      "keep separate files (an edit of one leaves the other as it was).\n"
      "\n"
      "Exit status: 0 the search ran (duplicates found or not); 1 no root could be searched, or "
      "an\n"
      "action failed or skipped a file; 2 usage error; 130 interrupted (Ctrl-C).\n"
      "Whatever the search passed over (folders it could not read, files that vanished...) is\n"
      "listed on standard error and in the JSON summary.\n"
      "\n"
      "Examples:\n"
      "  brindle-cli ~/Pictures /media/backup\n"
      "  brindle-cli --types images,videos --size \">1M\" --json /home\n"
      "  brindle-cli --criteria name,size --masks \"*.mp3;*.flac\" ~/Music\n"
      "  brindle-cli --move-to ~/dups --dry-run ~/Downloads\n"
      "  brindle-cli --keep in:/data/photos --keep newest --delete --dry-run /data\n"
      "  brindle-cli --reference /master --trash ~/Downloads\n"
      "  brindle-cli --link shared /srv/photos\n";
  return text;
}

}  // namespace brindle::cli
