#pragma once
// The journal layer: open a volume, make sure it has a change journal, read the journal's
// position, and stream every record of the volume to a callback. Stateless free functions; each
// enumeration owns its handle, request and reply buffer, and runs on its caller's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "volume/MFTException.h"
#include "volume/UsnRecord.h"
#include "volume/VolumeDevice.h"

namespace brindle {

// Called once per record, in the order the volume returns them; true to go on, false to stop.
// The record lies in the reply buffer and is valid only during the call.
using TUsnRecordCallback = std::function<bool(const TUsnRecord* record, std::int64_t userData)>;

// Opens the volume (or folder) at root. The NTFS device is used when root is the mount point of
// an NTFS filesystem whose device or image can be read; otherwise, and whenever that fails, the
// walk device. overlapped is accepted and ignored (every device is synchronous). The device
// looks at context's cancel token during its long steps and reports what it passes over to
// context's tally (see TScanContext).
// Raises EMFTException with the system's text when root cannot be opened as a folder, or when
// write access is asked for (volumes are only ever read: EROFS).
[[nodiscard]] TVolumeHandle OpenVolume(const std::string& root, bool overlapped, bool write,
                                       const TScanContext& context = {});

// Asks the volume to have a change journal. Raises nothing.
[[nodiscard]] bool CreateUsnJournal(TVolumeDevice* volume, std::uint64_t maximumSize,
                                    std::uint64_t allocationDelta);

// Reads the journal's state into data. Raises nothing.
[[nodiscard]] bool QueryUsnJournal(TVolumeDevice* volume, TUsnJournalData& data);

// A request from reference 0 over the USN range 0 .. the journal's NextUsn. Raises
// EMFTException with the system's text when the journal cannot be queried.
[[nodiscard]] std::unique_ptr<TMftEnumData> CreateMftEnumData(TVolumeDevice* volume);

// Streams every record of the volume to callback, updating request in place. True when the
// volume reported the end (or any other failure of a request, a cancel included: the volume's
// LastError() then says ECANCELED), false when volume or request is absent or the callback
// asked to stop.
bool EnumMftRecords(TVolumeDevice* volume, TMftEnumData* request, std::int64_t userData,
                    const TUsnRecordCallback& callback);

// Result of walking one reply.
enum class TReplyWalk : std::uint8_t { rwDone, rwStopped };

// Hands every record of one reply (bytesReturned bytes of reply, prefix included) to callback.
// A record shorter than the fixed 60-byte header, running past the reply, or whose name lies
// outside it ends the walk of the reply; nothing outside the reply is ever read.
TReplyWalk WalkUsnReply(const std::uint8_t* reply, std::size_t bytesReturned, std::int64_t userData,
                        const TUsnRecordCallback& callback);

// The record's name: FileNameLength / 2 UTF-16 units from FileNameOffset; "" for no record or
// a name that does not lie inside the record.
[[nodiscard]] std::u16string GetUsnRecordFileName(const TUsnRecord* record);
// The same into name, whose room is kept from call to call.
void GetUsnRecordFileName(const TUsnRecord* record, std::u16string& name);

}  // namespace brindle
