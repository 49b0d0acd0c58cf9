#pragma once
// What the desktop knows about files: the type name and icon of a file name or mask, from the
// shared MIME database and the icon theme, and showing a file or folder in the user's file
// manager.
//
// GUI thread only (the caches are not locked, icons need the GUI). Nothing here throws.

#include <QIcon>
#include <QString>
#include <string>

namespace brindle {

// The type name of a file name or mask ("*.mp3", "song.mp3", ".txt" -> "MP3 audio" and so on,
// in the user's language), looked up by its extension alone, so no file is read. A name
// without an extension is looked up whole ("Makefile"). "" when the type is unknown.
[[nodiscard]] QString GetFileTypeName(const QString& nameOrMask);

// The theme's icon for the type of a file name or mask: the type's own icon, else its
// generic one ("audio-x-generic"). Cached per extension. A null icon when the theme has
// neither (or no icon theme is available at all).
[[nodiscard]] QIcon GetFileIcon(const QString& nameOrMask);

// Asks the file manager to show path: a file is selected in its folder; a folder (trailing
// "/" or not) is selected in its parent. path is bytes, as the search found it; a relative
// path counts from the current folder. Through the desktop's FileManager1 service on the
// session bus, without waiting for it; when the service fails or does not answer within
// kRevealTimeoutMs, the containing folder is opened with the desktop's default handler
// instead. True when the path exists and one of the two was handed to the desktop; false,
// and nothing done, when the path is neither an existing file nor an existing folder.
[[nodiscard]] bool ShowFileInExplorer(const std::string& path);

// How long a file manager may take to answer (it may have to start first).
inline constexpr int kRevealTimeoutMs = 10'000;

// The file: URL of a path given as bytes: every byte outside the unreserved set and "/" is
// percent-encoded, so a name that is not UTF-8 reaches the file manager unchanged.
[[nodiscard]] QString FileUrlOfPath(const std::string& absolutePath);

}  // namespace brindle
