/*
 * Builds the built-in file-type catalog as a constant tree and answers lookups on it. Each
 * category root is a TFileTypeNode whose Groups and Rows spans point into the static tables below,
 * and a group node may itself hold groups. Every lookup indexes a table by the ordinal of
 * TEditFiletypeMode. So kCategories, kCommandNames and FileTypeCategoryNames must list categories
 * in enumerator order, and each group table must follow its names array. CategoryRows flattens one
 * tree depth-first, groups before a node's own rows; DefaultCategoryTypes joins the masks of that
 * flat list, and FindFileTypeCategory maps a typed name back to a mode.
 */
#include "options/FileTypeCatalog.h"

#include "common/TextSplit.h"

namespace brindle {
namespace {

// The rows are kept exactly as the catalog lists them, repeats included ("*.dot" sits both
// under Microsoft Word and under Other): the editor shows each list as it stands, and a
// category string built from it repeats the mask too.

constexpr std::string_view kExecutableRows[] = {
    "*.bat;Batch file",
    "*.chm;Compiled HTML help file",
    "*.cmd;Command script",
    "*.com;MS-DOS program",
    "*.dll;Dynamic link library",
    "*.exe;Executable program",
    "*.hta;HTML application",
    "*.lnk;Shortcut",
    "*.mdb;Microsoft Access database that may hold macros",
    "*.msi;Windows Installer package",
    "*.mst;Windows Installer transform",
    "*.ocx;ActiveX control",
    "*.pif;Program information file",
    "*.scr;Screen saver",
    "*.sct;Windows script component",
    "*.sys;System driver",
};

// These group tables are reached only through kOfficeGroups, so their place in that table, not
// their place in this file, decides where their masks fall in the Documents list. "*.mdb" also
// appears among the executable rows, so it ends up in two category strings.
constexpr std::string_view kAccessRows[] = {
    "*.accda;Microsoft Access add-in",
    "*.accdb;Microsoft Access 2007/2010 database",
    "*.accdc;Microsoft Access signed package",
    "*.accde;Microsoft Access execute-only database",
    "*.accdp;Microsoft Access project",
    "*.accdr;Microsoft Access runtime database",
    "*.accdt;Microsoft Access database template",
    "*.accdu;Microsoft Access add-in (wizard)",
    "*.ade;Microsoft Access project extension",
    "*.adp;Microsoft Access project",
    "*.laccdb;Microsoft Access lock file",
    "*.maf;Microsoft Access form shortcut",
    "*.mam;Microsoft Access macro shortcut",
    "*.maq;Microsoft Access query shortcut",
    "*.mar;Microsoft Access report shortcut",
    "*.mat;Microsoft Access table shortcut",
    "*.mda;Microsoft Access add-in (older format)",
    "*.mdb;Microsoft Access database",
    "*.mde;Microsoft Access execute-only database (older format)",
    "*.mdt;Microsoft Access add-in data",
    "*.mdw;Microsoft Access workgroup information file",
    "*.snp;Microsoft Access report snapshot",
};

constexpr std::string_view kWordRows[] = {
    "*.asd;Microsoft Word auto-recovery file",
    "*.cnv;Microsoft Word text converter",
    "*.doc;Microsoft Word 97-2003 document file",
    "*.docm;Microsoft Word 2007/2010 macro-enabled document file",
    "*.docx;Microsoft Word 2007/2010 Open XML document file",
    "*.dot;Microsoft Word 97-2003 template",
    "*.dotm;Microsoft Word 2007/2010 macro-enabled template",
    "*.dotx;Microsoft Word 2007/2010 Open XML template",
    "*.vbk;Microsoft Word backup of a VBA project",
    "*.wll;Microsoft Word add-in",
    "*.svd;Microsoft Word autosave file",
};

constexpr std::string_view kSharePointRows[] = {
    "*.grv;Microsoft SharePoint Workspace file",
};

constexpr std::string_view kOutlookRows[] = {
    "*.iaf;Microsoft Outlook account settings export",
    "*.msg;Microsoft Outlook message",
    "*.oab;Microsoft Outlook offline address book",
    "*.obi;Microsoft Outlook offline address book index",
    "*.oft;Microsoft Outlook item template",
    "*.olm;Microsoft Outlook for Mac data file",
    "*.ost;Microsoft Outlook offline folder file",
    "*.prf;Microsoft Outlook profile file",
    "*.pst;Microsoft Outlook personal folder file",
};

constexpr std::string_view kProjectRows[] = {
    "*.mpd;Microsoft Project database",
    "*.mpp;Microsoft Project plan",
    "*.mpt;Microsoft Project template",
};

constexpr std::string_view kOneNoteRows[] = {
    "*.one;Microsoft OneNote section",
    "*.onepkg;Microsoft OneNote package",
};

constexpr std::string_view kPowerPointRows[] = {
    "*.pa;Microsoft PowerPoint add-in",
    "*.pot;Microsoft PowerPoint 97-2003 template",
    "*.potm;Microsoft PowerPoint 2007/2010 macro-enabled template",
    "*.potx;Microsoft PowerPoint 2007/2010 Open XML template",
    "*.ppa;Microsoft PowerPoint 97-2003 add-in",
    "*.ppam;Microsoft PowerPoint 2007/2010 add-in",
    "*.pps;Microsoft PowerPoint 97-2003 slide show",
    "*.ppsm;Microsoft PowerPoint 2007/2010 macro-enabled slide show",
    "*.ppsx;Microsoft PowerPoint 2007/2010 Open XML slide show",
    "*.ppt;Microsoft PowerPoint 97-2003 presentation",
    "*.pptm;Microsoft PowerPoint 2007/2010 macro-enabled presentation",
    "*.pptx;Microsoft PowerPoint 2007/2010 Open XML presentation",
    "*.sldm;Microsoft PowerPoint macro-enabled slide",
    "*.sldx;Microsoft PowerPoint Open XML slide",
};

constexpr std::string_view kPublisherRows[] = {
    "*.pub;Microsoft Publisher document",
    "*.puz;Microsoft Publisher packed file",
};

constexpr std::string_view kVisioRows[] = {
    "*.vdx;Microsoft Visio XML drawing",
    "*.vsd;Microsoft Visio drawing",
    "*.vss;Microsoft Visio stencil",
    "*.vst;Microsoft Visio template",
    "*.vsx;Microsoft Visio XML stencil",
    "*.vtx;Microsoft Visio XML template",
};

constexpr std::string_view kExcelRows[] = {
    "*.xar;Microsoft Excel auto-recovery file",
    "*.xl;Microsoft Excel workbook (old format)",
    "*.xla;Microsoft Excel 97-2003 add-in",
    "*.xlam;Microsoft Excel 2007/2010 add-in",
    "*.xlb;Microsoft Excel toolbar file",
    "*.xlc;Microsoft Excel chart",
    "*.xll;Microsoft Excel XLL add-in",
    "*.xlm;Microsoft Excel macro sheet",
    "*.xls;Microsoft Excel 97-2003 workbook",
    "*.xlsb;Microsoft Excel 2007/2010 binary workbook",
    "*.xlsm;Microsoft Excel 2007/2010 macro-enabled workbook",
    "*.xlsx;Microsoft Excel 2007/2010 Open XML workbook",
    "*.xlt;Microsoft Excel 97-2003 template",
    "*.xltm;Microsoft Excel 2007/2010 macro-enabled template",
    "*.xltx;Microsoft Excel 2007/2010 Open XML template",
    "*.xlw;Microsoft Excel workspace",
};

constexpr std::string_view kOfficeOtherRows[] = {
    "*.acl;Microsoft Office AutoCorrect list",
    "*.ops;Microsoft Office profile settings",
    "*.pip;Microsoft Office personalised menu settings",
    "*.thmx;Microsoft Office theme",
    "*.xsf;Microsoft InfoPath form definition",
    "*.xsn;Microsoft InfoPath form template",
    "*.rpmsg;Microsoft Office rights-protected message",
};

// From here on the rows carry no description, so each row is its mask alone. Some masks recur
// across categories, for example "*.chm" (Executable and Text), "*.djvu" (Text and Images),
// "*.iff" and "*.raw" (Images and Music), "*.scr" (Executable and Videos). A file with such an
// extension is therefore matched by either category when both are enabled.
constexpr std::string_view kTextRows[] = {
    "*.txt", "*.ini", "*.inf", "*.diz", "*.rtf", "*.log",
    "*.nfo", "*.chm", "*.djvu", "*.djv", "*.pdf",
};

constexpr std::string_view kOpenOfficeRows[] = {
    "*.odc", "*.odf", "*.odm", "*.ods", "*.odt", "*.sxw", "*.odp", "*.otc", "*.otg",
    "*.oth", "*.otp", "*.ots", "*.ott", "*.oxt", "*.sdc", "*.sdd", "*.sdp", "*.sdw",
    "*.sfs", "*.srnd", "*.sti", "*.stw", "*.sxt", "*.sxg", "*.sxi", "*.sxm", "*.vor",
};

constexpr std::string_view kEmailRows[] = {"*.eml"};

constexpr std::string_view kVisualStudioRows[] = {
    "*.cs",        "*.resx",  "*.csproj", "*.sln", "*.suo",
    "*.settings", "*.resources", "*.cache", "*.pdb", "*.manifest",
};

constexpr std::string_view kSourcesRows[] = {
    "*.c", "*.h", "*.cpp", "*.php", "*.php2", "*.php3", "*.java", "*.js",
};

constexpr std::string_view kDelphiRows[] = {
    "*.pas", "*.dcu", "*.dfm", "*.dpr", "*.bdsproj", "*.res",
};

constexpr std::string_view kInternetRows[] = {"*.url", "*.css", "*.htm", "*.html", "*.mht"};

constexpr std::string_view k3dStudioMaxRows[] = {"*.max", "*.3ds"};

constexpr std::string_view kDocumentsOtherRows[] = {
    "*.inc", "*.def", "*.dsp", "*.dsw", "*.dpk", "*.dpkw", "*.bpg", "*.bpr", "*.mak", "*.bas",
    "*.pm",  "*.awk", "*.cla", "*.clw", "*.for", "*.prg",  "*.spr", "*.mpr", "*.cgi", "*.cls",
    "*.sty", "*.v",   "*.wrl", "*.sh",  "*.sql", "*.cfg",  "*.ctl", "*.ion", "*.bbs", "*.cnt",
    "*.md5", "*.sfv", "*.uue", "*.xxe", "*.pwi", "*.wps",  "*.dot", "*.xml",
};

constexpr std::string_view kImagesRows[] = {
    "*.dj",   "*.djv",  "*.djvu", "*.bmp", "*.cr2", "*.crw", "*.dcr", "*.dng", "*.emf", "*.eps",
    "*.erf",  "*.fpx",  "*.gif",  "*.icl", "*.icn", "*.ico", "*.iff", "*.jp2", "*.jpc", "*.jpeg",
    "*.jpg",  "*.mrw",  "*.nef",  "*.orf", "*.pbm", "*.pcd", "*.pcx", "*.pef", "*.pgm", "*.pic",
    "*.pict", "*.pix",  "*.png",  "*.ppm", "*.psd", "*.psp", "*.raf", "*.ras", "*.raw", "*.rs",
    "*.sgi",  "*.srf",  "*.tga",  "*.tif", "*.tiff", "*.ttf", "*.wbmp", "*.wmf", "*.xbm", "*.xpm",
};

constexpr std::string_view kMusicRows[] = {
    "*.wma", "*.wax", "*.asx", "*.wmx", "*.wpl", "*.ape", "*.flc", "*.cda", "*.mid", "*.midi",
    "*.rmi", "*.kar", "*.miz", "*.mod", "*.mdz", "*.nst", "*.stm", "*.stz", "*.s3m", "*.s3z",
    "*.it",  "*.itz", "*.xm",  "*.xmz", "*.mtm", "*.ult", "*.669", "*.far", "*.amf", "*.okt",
    "*.ptm", "*.mp3", "*.mp2", "*.mp1", "*.aac", "*.apl", "*.vlb", "*.m4a", "*.m4b", "*.ogg",
    "*.aif", "*.au",  "*.avr", "*.caf", "*.htk", "*.iff", "*.mat", "*.paf", "*.pvf", "*.raw",
    "*.sd2", "*.sds", "*.sf",  "*.voc", "*.w64", "*.wav", "*.xi",  "*.b4s", "*.mmf",
};

constexpr std::string_view kDvdVideoRows[] = {"*.bup", "*.ifo", "*.vob"};

constexpr std::string_view kBluRayRows[] = {"*.bdmv", "*.bsf", "*.clpi", "*.m2ts", "*.ssif"};

constexpr std::string_view kVideosRows[] = {
    "*.3gp",   "*.avc",    "*.avi",    "*.bix",   "*.dat",    "*.dav",   "*.div",   "*.divx",
    "*.dv",    "*.dv-avi", "*.dvdrip", "*.dvsd",  "*.dvx",    "*.enc",   "*.evo",   "*.flv",
    "*.flvat", "*.gvi",    "*.hdmov",  "*.m4v",   "*.mcv",    "*.mkv",   "*.mov",   "*.move",
    "*.mp",    "*.mp0",    "*.mp2v",   "*.mp4",   "*.mp4v",   "*.mpe",   "*.mpeg",  "*.mpeg1",
    "*.mpeg2", "*.mpeg4",  "*.mpg",    "*.mpg2",  "*.mpg4",   "*.mps",   "*.mpv",   "*.mpv2",
    "*.mvd",   "*.noa",    "*.ogm",    "*.ogv",   "*.pa",     "*.pmf",   "*.pmp",   "*.psp",
    "*.qt",    "*.qtm",    "*.rm",     "*.rv",    "*.scr",    "*.sdr2",  "*.svd",   "*.svi",
    "*.trp",   "*.tts",    "*.tvod",   "*.tx3g",  "*.vbs",    "*.vc1",   "*.vcd",   "*.vid",
    "*.vmlf",  "*.webm",   "*.xas",    "*.xmv",   "*.xvid",   "*.xwmv",
};

constexpr std::string_view kPhoneRows[] = {
    "*.aba", "*.abbu", "*.apk", "*.bcz", "*.ecs", "*.ipa", "*.ipsw", "*.cab",
    "*.deb", "*.ngr",  "*.oap", "*.sdt", "*.sis", "*.sisx", "*.tsk",
};

constexpr std::string_view kConsoleRows[] = {
    "*.ipk", "*.pkg", "*.xcp", "*.32x", "*.a64", "*.atr", "*.c64", "*.fam", "*.gba",
    "*.gbc", "*.gci", "*.mcr", "*.n64", "*.nd5", "*.nds", "*.nes", "*.nez", "*.ngp",
    "*.sgb", "*.smc", "*.smd", "*.srm", "*.v64", "*.vb",  "*.vms",
};

constexpr std::string_view kArchiveRows[] = {
    "*.7-z",   "*.7-zip", "*.7z",     "*.777",  "*.ace",   "*.arj",   "*.bh",    "*.bin",
    "*.bz",    "*.bz2",   "*.bza",    "*.bzip2", "*.bzp",  "*.bzp2",  "*.ctit",  "*.czip",
    "*.e01",   "*.egg",   "*.enzip",  "*.ep2",  "*.fb",    "*.gnutar", "*.gtar", "*.gz",
    "*.gza",   "*.gzi",   "*.gzip",   "*.ha",   "*.ice",   "*.igz",   "*.img",   "*.j",
    "*.jar",   "*.jgz",   "*.jso",    "*.kgb",  "*.lbr",   "*.lg",    "*.lha",   "*.lharc",
    "*.lhw",   "*.lhz",   "*.lz",     "*.lzh",  "*.lzma",  "*.lzo",   "*.lzs",   "*.pack",
    "*.pak",   "*.pzip",  "*.rar",    "*.rz",   "*.sow",   "*.tar",   "*.tar-gz", "*.tgz",
    "*.tz",    "*.uha",   "*.zip",    "*.zipx", "*.zip_",  "*.zjr",   "*.zlib",  "*.zpi",
    "*.zz",
};

// Leaf groups only: every entry has rows and no sub-groups. Captions are taken from
// OfficeGroupNames by position, so inserting a table means inserting its name at the same index
// there.
constexpr TFileTypeNode kOfficeGroups[] = {
    {OfficeGroupNames[0], {}, kAccessRows},     {OfficeGroupNames[1], {}, kWordRows},
    {OfficeGroupNames[2], {}, kSharePointRows}, {OfficeGroupNames[3], {}, kOutlookRows},
    {OfficeGroupNames[4], {}, kProjectRows},    {OfficeGroupNames[5], {}, kOneNoteRows},
    {OfficeGroupNames[6], {}, kPowerPointRows}, {OfficeGroupNames[7], {}, kPublisherRows},
    {OfficeGroupNames[8], {}, kVisioRows},      {OfficeGroupNames[9], {}, kExcelRows},
    {OfficeGroupNames[10], {}, kOfficeOtherRows},
};

// The first entry has sub-groups and no rows of its own. A walk of Documents therefore yields all
// eleven sub-group lists first, in the order of kOfficeGroups, and then the Text rows and the rest
// in the order listed here.
constexpr TFileTypeNode kDocumentGroups[] = {
    {DocumentGroupNames[0], kOfficeGroups, {}},
    {DocumentGroupNames[1], {}, kTextRows},
    {DocumentGroupNames[2], {}, kOpenOfficeRows},
    {DocumentGroupNames[3], {}, kEmailRows},
    {DocumentGroupNames[4], {}, kVisualStudioRows},
    {DocumentGroupNames[5], {}, kSourcesRows},
    {DocumentGroupNames[6], {}, kDelphiRows},
    {DocumentGroupNames[7], {}, kInternetRows},
    {DocumentGroupNames[8], {}, k3dStudioMaxRows},
    {DocumentGroupNames[9], {}, kDocumentsOtherRows},
};

// Used by the Videos root below, which also has rows of its own.
constexpr TFileTypeNode kVideoGroups[] = {
    {VideoGroupNames[0], {}, kDvdVideoRows},
    {VideoGroupNames[1], {}, kBluRayRows},
};

// Sized by kFileTypeCategoryCount, so a missing entry would leave a zero node rather than fail.
// The position of each entry must equal its enumerator's ordinal, because FileTypeCategory reads
// this array through IndexOf. The Videos root holds both kinds of child, so its flat list is the
// DVD rows, then the second group's rows, then kVideosRows.
constexpr TFileTypeNode kCategories[kFileTypeCategoryCount] = {
    {FileTypeCategoryNames[0], {}, kExecutableRows},
    {FileTypeCategoryNames[1], kDocumentGroups, {}},
    {FileTypeCategoryNames[2], {}, kImagesRows},
    {FileTypeCategoryNames[3], {}, kMusicRows},
    {FileTypeCategoryNames[4], kVideoGroups, kVideosRows},
    {FileTypeCategoryNames[5], {}, kPhoneRows},
    {FileTypeCategoryNames[6], {}, kConsoleRows},
    {FileTypeCategoryNames[7], {}, kArchiveRows},
};

// Indexed by the same ordinal as kCategories; the entries are lower case, though
// FindFileTypeCategory compares them without regard to ASCII case.
constexpr std::array<std::string_view, kFileTypeCategoryCount> kCommandNames = {
    "executable", "documents", "images", "music", "videos", "phone", "console", "archive",
};

// Appends rather than clears, so one vector could collect several nodes. Recursion depth equals
// the tree's depth (three levels for Documents). For Documents, the rows of each sub-group under
// the first group come before the Text rows.
void CollectRows(const TFileTypeNode& node, std::vector<std::string_view>& rows) {
  for (const TFileTypeNode& group : node.Groups) CollectRows(group, rows);
  rows.insert(rows.end(), node.Rows.begin(), node.Rows.end());
}

// Only 'A'..'Z' are folded to lower case; every other byte, including non-ASCII bytes, must match
// exactly. Unlike std::tolower, the result does not depend on the current locale. The size test
// first means "Music " never matches "Music".
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// mode must be one of the eight enumerators: every caller uses the result as an unchecked index
// into an array of kFileTypeCategoryCount entries.
std::size_t IndexOf(TEditFiletypeMode mode) { return static_cast<std::size_t>(mode); }

}  // namespace

// The reference is to a constexpr table with static storage, so it stays valid for the whole run
// and may be kept.
const TFileTypeNode& FileTypeCategory(TEditFiletypeMode mode) { return kCategories[IndexOf(mode)]; }

std::string_view FileTypeCategoryName(TEditFiletypeMode mode) {
  return FileTypeCategoryNames[IndexOf(mode)];
}

// The views point into string literals with static storage, so they outlive the returned vector
// and any copy of it.
std::vector<std::string_view> CategoryRows(TEditFiletypeMode mode) {
  std::vector<std::string_view> rows;
  CollectRows(FileTypeCategory(mode), rows);
  return rows;
}

std::string DefaultCategoryTypes(TEditFiletypeMode mode) {
  // Every mask is preceded by ";" and the first ";" is dropped at the end, so the result
  // neither starts nor ends with a separator.
  std::string types;
  // For Executable the loop builds ";*.bat;*.chm;..." with one separator per row, so a category of
  // n rows gives n separators before the trim.
  for (std::string_view row : CategoryRows(mode)) {
    types += ';';
    types += ExtractFileMask(row);
  }
  // The empty() test keeps a category without rows at "", where front() must not be called. With
  // the single row "*.bat" the text ";*.bat" (6 characters) becomes "*.bat" (5).
  if (!types.empty() && types.front() == ';') types.erase(0, 1);
  return types;
}

// Same ordinal indexing and precondition as FileTypeCategory.
std::string_view FileTypeCategoryCommandName(TEditFiletypeMode mode) {
  return kCommandNames[IndexOf(mode)];
}

// Modes are tried in catalog order and the first match wins. For each mode the command name is
// tried first, then the label, so "videos", "VIDEOS" and "Videos" all give sfmVideo. "images" and
// "Images and photos" both give sfmImages.
std::optional<TEditFiletypeMode> FindFileTypeCategory(std::string_view name) {
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    if (EqualsIgnoringAsciiCase(name, FileTypeCategoryCommandName(mode)) ||
        EqualsIgnoringAsciiCase(name, FileTypeCategoryName(mode))) {
      return mode;
    }
  }
  // Reached for any text that is neither a command name nor a label, such as "image", a name with
  // extra spaces, or "". None of the sixteen names is empty, so "" never matches.
  return std::nullopt;
}

}  // namespace brindle
