/*
 * Turns a TOptionsStoreContents into a compressed, checksummed file image and back.
 * SerializeOptionsStore writes the body with TByteWriter: entries, each with a payload length
 * patched in afterwards, and properties through WriteProperty. It compresses the body as one zstd
 * frame at level 3 and puts the 40-byte header with both CRC-32 values in front. ParseOptionsStore
 * checks that header, the stored CRC, the frame size and the body CRC before ParseOptionsBody and
 * ReadObject read the decompressed bytes through a bounds-checked TByteReader. Every defect ends
 * in Fail, which throws an EOptionsFileError with no file name.
 */
#include "options/OptionsStore.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <set>
#include <utility>

namespace brindle {
namespace {

// Every failure inside the parser is a damaged or foreign file; the caller adds the name.
[[noreturn]] void Fail(std::string cause) { throw EOptionsFileError({}, std::move(cause)); }

// Passing 0 starts a checksum and passing an earlier result continues it; this is how the stored
// CRC spans the header bytes and then the body.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib's crc32 takes a uInt length: feed large spans in pieces.
  uLong value = crc;
  while (!bytes.empty()) {
    // Pieces of at most 2^30 bytes always fit a uInt, and the result equals one pass over the
    // whole span.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    value = crc32(value, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<std::uint32_t>(value);
}

// Appends little-endian integers and length-prefixed texts.
class TByteWriter {
 public:
  // Writes sizeof(T) bytes, lowest first: std::uint16_t 0x0102 appends 0x02, then 0x01. Signed
  // values are shifted as their unsigned type, so a negative number keeps its two's-complement
  // bytes.
  template <typename T>
  void Integer(T value) {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      FBytes.push_back(static_cast<std::uint8_t>(bits & 0xFFu));
      if constexpr (sizeof(T) > 1) bits = static_cast<U>(bits >> 8);
    }
  }
  // what names the field in the error message; the limit is 65535 bytes, the largest u16 length.
  void Text16(std::string_view text, const char* what) {
    if (text.size() > std::numeric_limits<std::uint16_t>::max()) {
      throw EOptionsFileError({}, std::string(what) + " is too long to store");
    }
    Integer(static_cast<std::uint16_t>(text.size()));
    Raw(text);
  }
  void Text32(std::string_view text) {
    // The 16 MiB cap keeps the length inside its u32 field and makes an oversized text fail before
    // the rest of the body is built.
    if (text.size() > kMaxOptionsBodySize) throw EOptionsFileError({}, "a text is too long to store");
    Integer(static_cast<std::uint32_t>(text.size()));
    Raw(text);
  }
  void Raw(std::string_view text) { FBytes.insert(FBytes.end(), text.begin(), text.end()); }
  void Raw(std::span<const std::uint8_t> bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
  [[nodiscard]] std::size_t Size() const { return FBytes.size(); }
  // Overwrites four bytes that were already written at offset at, lowest byte first; at + 3 must
  // be below Size().
  void Patch32(std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) FBytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  [[nodiscard]] std::vector<std::uint8_t>& Bytes() { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
};

// Reads what TByteWriter wrote; every read is checked against the bytes that remain.
class TByteReader {
 public:
  explicit TByteReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

  template <typename T>
  T Integer(const char* what) {
    Need(sizeof(T), what);
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      // Need has already run, so a short buffer throws instead of being read past its end. Bytes
      // 0x02 0x01 read as std::uint16_t give 0x0102, the reverse of TByteWriter::Integer.
      bits = static_cast<std::make_unsigned_t<T>>(bits | (static_cast<std::make_unsigned_t<T>>(FBytes[FAt + i]) << (8 * i)));
    }
    FAt += sizeof(T);
    return static_cast<T>(bits);
  }
  // length usually comes straight from the data, so it is checked before the string is allocated.
  std::string Text(std::size_t length, const char* what) {
    Need(length, what);
    std::string text(reinterpret_cast<const char*>(FBytes.data() + FAt), length);
    FAt += length;
    return text;
  }
  std::span<const std::uint8_t> Span(std::size_t length, const char* what) {
    Need(length, what);
    auto piece = FBytes.subspan(FAt, length);
    FAt += length;
    return piece;
  }
  [[nodiscard]] std::size_t Remaining() const { return FBytes.size() - FAt; }

 private:
  void Need(std::size_t length, const char* what) const {
    if (length > Remaining()) Fail(std::string("data ends inside ") + what);
  }
  std::span<const std::uint8_t> FBytes;
  std::size_t FAt = 0;
};

void WriteProperty(TByteWriter& out, const TStoredProperty& property) {
  out.Integer(static_cast<std::uint8_t>(TypeOf(property.Value)));
  out.Text16(property.Name, "a property name");
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, bool>) {
          out.Integer(static_cast<std::uint8_t>(value ? 1 : 0));
        } else if constexpr (std::is_same_v<V, std::int32_t> || std::is_same_v<V, std::int64_t>) {
          out.Integer(value);
        } else if constexpr (std::is_same_v<V, TDateTime>) {
          // The date-time's 8 bytes are stored unchanged as a u64, so the value round-trips
          // exactly.
          out.Integer(std::bit_cast<std::uint64_t>(value));
        } else {
          out.Text32(value);
        }
      },
      property.Value);
}

TStoredProperty ReadProperty(TByteReader& in) {
  TStoredProperty property;
  const auto tag = in.Integer<std::uint8_t>("a property type");
  // The name is read before the tag is judged, so that every later error can name the property.
  property.Name = in.Text(in.Integer<std::uint16_t>("a property name length"), "a property name");
  switch (tag) {
    case static_cast<std::uint8_t>(TOptionsValueType::Boolean): {
      const auto flag = in.Integer<std::uint8_t>("a Boolean value");
      if (flag > 1) Fail("property \"" + property.Name + "\" holds an invalid Boolean value");
      property.Value = flag == 1;
      break;
    }
    case static_cast<std::uint8_t>(TOptionsValueType::Int32):
      property.Value = in.Integer<std::int32_t>("an integer value");
      break;
    case static_cast<std::uint8_t>(TOptionsValueType::Int64):
      property.Value = in.Integer<std::int64_t>("an integer value");
      break;
    case static_cast<std::uint8_t>(TOptionsValueType::DateTime):
      property.Value = std::bit_cast<TDateTime>(in.Integer<std::uint64_t>("a date-time value"));
      break;
    case static_cast<std::uint8_t>(TOptionsValueType::String):
      property.Value = in.Text(in.Integer<std::uint32_t>("a text length"), "a text value");
      break;
    // An unknown tag gives no way to know the value's width, so nothing after it can be read and
    // the whole file is refused.
    default:
      Fail("property \"" + property.Name + "\" has the unknown type " + std::to_string(tag));
  }
  return property;
}

std::vector<TStoredProperty> ReadObject(std::span<const std::uint8_t> payload) {
  TByteReader in(payload);
  const auto count = in.Integer<std::uint32_t>("the property count");
  // A property takes at least four bytes (tag, name length, one value byte): a count above
  // that bound is damage, and reserving for it could be a huge allocation.
  if (count > in.Remaining() / 4) Fail("the property count exceeds the data");
  std::vector<TStoredProperty> properties;
  properties.reserve(count);
  std::set<std::string, std::less<>> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    properties.push_back(ReadProperty(in));
    if (!names.insert(properties.back().Name).second) {
      Fail("property \"" + properties.back().Name + "\" is stored twice");
    }
  }
  // The payload length must match its properties exactly; leftover bytes mean a count or a length
  // is wrong.
  if (in.Remaining() != 0) Fail("unexpected bytes after the last property of an entry");
  return properties;
}

}  // namespace

// An empty fileName, as in every throw in this file, makes what() read "Options data: " plus the
// cause; a non-empty one puts the quoted file name in front instead.
EOptionsFileError::EOptionsFileError(std::string fileName, std::string cause)
    : std::runtime_error(fileName.empty() ? "Options data: " + cause
                                          : "Options file \"" + fileName + "\": " + cause),
      FFileName(std::move(fileName)),
      FCause(std::move(cause)) {}

TOptionsValueType TypeOf(const TOptionsValue& value) {
  // Relies on the tags following the variant's order from 1: bool at index 0 gives Boolean (1),
  // and std::string at index 4 gives String (5).
  return static_cast<TOptionsValueType>(value.index() + 1);
}

// Linear search that returns the first match; an entry of another type with the same section and
// key is passed over.
const TStoreEntry* TOptionsStoreContents::FindObject(std::string_view section,
                                                     std::string_view key) const {
  for (const TStoreEntry& entry : Entries) {
    if (entry.EntryType == kStoreEntryObject && entry.Section == section && entry.Key == key) {
      return &entry;
    }
  }
  return nullptr;
}

std::vector<std::uint8_t> SerializeOptionsStore(const TOptionsStoreContents& store) {
  TByteWriter body;
  body.Integer(static_cast<std::uint32_t>(store.Entries.size()));
  for (const TStoreEntry& entry : store.Entries) {
    body.Text16(entry.Section, "a section name");
    body.Text16(entry.Key, "a key");
    body.Integer(entry.EntryType);
    // Remembers where the payload length goes; a zero holds the place until the properties are
    // written.
    const std::size_t lengthAt = body.Size();
    body.Integer(std::uint32_t{0});
    body.Integer(static_cast<std::uint32_t>(entry.Properties.size()));
    for (const TStoredProperty& property : entry.Properties) WriteProperty(body, property);
    // The length leaves out its own four bytes: an entry with no properties is patched to 4, just
    // the property count.
    body.Patch32(lengthAt, static_cast<std::uint32_t>(body.Size() - lengthAt - 4));
    if (body.Size() > kMaxOptionsBodySize) throw EOptionsFileError({}, "the options are too large to store");
  }
  const std::vector<std::uint8_t>& plain = body.Bytes();
  if (plain.size() > kMaxOptionsBodySize) throw EOptionsFileError({}, "the options are too large to store");

  // ZSTD_compressBound is the worst-case output size, so the buffer is always large enough; it is
  // trimmed to the real size below.
  std::vector<std::uint8_t> packed(ZSTD_compressBound(plain.size()));
  const std::size_t packedSize =
      ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), 3);
  if (ZSTD_isError(packedSize)) {
    throw EOptionsFileError({}, std::string("compression failed: ") + ZSTD_getErrorName(packedSize));
  }
  packed.resize(packedSize);

  TByteWriter file;
  // The fields follow the layout; after the body length the writer holds exactly 32 bytes
  // (8+2+2+4+8+8), the span the first CRC covers.
  file.Raw(std::string_view(kOptionsMagic, sizeof kOptionsMagic));
  file.Integer(kOptionsFormatVersion);
  file.Integer(kOptionsFlagZstd);
  file.Integer(kOptionsHeaderSize);
  file.Integer(static_cast<std::uint64_t>(packed.size()));
  file.Integer(static_cast<std::uint64_t>(plain.size()));
  // Chaining header and body means damage to either is caught before anything is decompressed.
  const std::uint32_t storedCrc = Crc32(Crc32(0, file.Bytes()), packed);
  file.Integer(storedCrc);
  file.Integer(Crc32(0, plain));
  file.Raw(packed);
  return std::move(file.Bytes());
}

TOptionsStoreContents ParseOptionsStore(std::span<const std::uint8_t> bytes) {
  // The magic is checked before the length, so a short file of another kind is reported as
  // foreign, not as truncated.
  if (bytes.size() < sizeof kOptionsMagic ||
      std::memcmp(bytes.data(), kOptionsMagic, sizeof kOptionsMagic) != 0) {
    Fail("not an options file (unknown magic)");
  }
  if (bytes.size() < kOptionsHeaderSize) Fail("the file is truncated inside its header");
  // Reads bytes 8 to 39; the seven fields take exactly these 32 bytes.
  TByteReader header(bytes.subspan(sizeof kOptionsMagic, kOptionsHeaderSize - sizeof kOptionsMagic));
  const auto version = header.Integer<std::uint16_t>("the header");
  const auto flags = header.Integer<std::uint16_t>("the header");
  const auto headerSize = header.Integer<std::uint32_t>("the header");
  const auto storedLength = header.Integer<std::uint64_t>("the header");
  const auto plainLength = header.Integer<std::uint64_t>("the header");
  const auto storedCrc = header.Integer<std::uint32_t>("the header");
  const auto plainCrc = header.Integer<std::uint32_t>("the header");

  if (version != kOptionsFormatVersion) {
    Fail("unsupported format version " + std::to_string(version) + " (this program reads version " +
         std::to_string(kOptionsFormatVersion) + ")");
  }
  if (flags != kOptionsFlagZstd) Fail("unsupported format flags " + std::to_string(flags));
  if (headerSize != kOptionsHeaderSize) Fail("unexpected header size " + std::to_string(headerSize));
  const std::uint64_t available = bytes.size() - kOptionsHeaderSize;
  // The two checks together require an exact match: a 100-byte file must declare 60 stored bytes.
  if (storedLength > available) Fail("the file is truncated (body shorter than its header says)");
  if (storedLength < available) Fail("unexpected bytes after the end of the body");
  // Bounding the length here keeps the allocation of plain below within 16 MiB, whatever the
  // header claims.
  if (plainLength > kMaxOptionsBodySize) {
    Fail("the declared body length " + std::to_string(plainLength) + " exceeds the limit");
  }
  const auto stored = bytes.subspan(kOptionsHeaderSize);
  if (Crc32(Crc32(0, bytes.first(32)), stored) != storedCrc) {
    Fail("checksum mismatch (the file is damaged)");
  }

  // The output buffer is sized from plainLength, so the frame must state its content size, and
  // that size must agree with the header.
  const unsigned long long frameSize = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (frameSize == ZSTD_CONTENTSIZE_ERROR || frameSize == ZSTD_CONTENTSIZE_UNKNOWN ||
      frameSize != plainLength) {
    Fail("the compressed body is malformed");
  }
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(plainLength));
  const std::size_t got = ZSTD_decompress(plain.data(), plain.size(), stored.data(), stored.size());
  if (ZSTD_isError(got) || got != plain.size()) Fail("the compressed body is malformed");
  if (Crc32(0, plain) != plainCrc) Fail("checksum mismatch after decompression (the file is damaged)");
  return ParseOptionsBody(plain);
}

TOptionsStoreContents ParseOptionsBody(std::span<const std::uint8_t> body) {
  TByteReader in(body);
  const auto count = in.Integer<std::uint32_t>("the entry count");
  // An entry takes at least nine bytes (two name lengths, type, payload length).
  if (count > in.Remaining() / 9) Fail("the entry count exceeds the data");
  TOptionsStoreContents store;
  store.Entries.reserve(count);
  // Only object entries must be unique per section and key pair; entries of other types are not
  // tracked.
  std::set<std::pair<std::string, std::string>> objects;
  for (std::uint32_t i = 0; i < count; ++i) {
    TStoreEntry entry;
    entry.Section = in.Text(in.Integer<std::uint16_t>("a section name length"), "a section name");
    entry.Key = in.Text(in.Integer<std::uint16_t>("a key length"), "a key");
    entry.EntryType = in.Integer<std::uint8_t>("an entry type");
    // The payload is a view of exactly its declared length, so a bad length inside it cannot reach
    // into the next entry.
    const auto payload = in.Span(in.Integer<std::uint32_t>("an entry length"), "an entry");
    if (entry.EntryType == kStoreEntryObject) {
      if (!objects.emplace(entry.Section, entry.Key).second) {
        Fail("entry \"" + entry.Key + "\" is stored twice");
      }
      // Other entry types keep their section, key and type but have empty Properties; their
      // payload bytes are skipped.
      entry.Properties = ReadObject(payload);
    }
    store.Entries.push_back(std::move(entry));
  }
  if (in.Remaining() != 0) Fail("unexpected bytes after the last entry");
  return store;
}

}  // namespace brindle
