/*
 * Serializes a key tree's per-key extras (path, volatile flag, access list, and for volatile keys
 * their values and class) into a little-endian byte string, and parses such a string back. TWriter
 * appends 32-bit numbers, UTF-16 text and byte blocks, each of the last two prefixed by a 32-bit
 * count. TReader consumes them in the same order with a cursor and raises the cut-off error
 * instead of reading past the end. The string opens with a magic number and a format; decoding
 * accepts formats 1 and 2.
 */
#include "KeyExtraFile.h"

#include "common/Win32Error.h"

#include <cstdint>
#include <vector>

namespace {

// Little-endian writer and reader of the extra file.
class TWriter {
public:
  void Number(uint32_t value) {
    // Low byte first, so 0x01020304 is written as bytes 04 03 02 01.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    FBytes.append(bytes, 4);
  }
  void Text(const std::wstring& text) {
    Number(static_cast<uint32_t>(text.size()));
    // Each UTF-16 unit becomes two bytes, low byte first; the count is in units, so "ab" writes 2,
    // then 61 00 62 00.
    for (wchar_t unit : text) {
      FBytes.push_back(static_cast<char>(unit & 0xFF));
      FBytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
  }
  void Block(const std::vector<BYTE>& block) {
    Number(static_cast<uint32_t>(block.size()));
    FBytes.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  std::string Take() { return std::move(FBytes); }

private:
  std::string FBytes;
};

class TReader {
public:
  explicit TReader(std::string_view bytes) : FBytes(bytes) {}
  uint32_t Number() {
    Need(4);
    uint32_t value = 0;
    // Walks from the last byte down, so bytes 04 03 02 01 read back as 0x01020304.
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(FBytes[FAt + static_cast<size_t>(i)]);
    FAt += 4;
    return value;
  }
  std::wstring Text() {
    const size_t units = Number();
    // Halved rather than doubled: a count near 2^31 must not wrap to a small size.
    if (units > (FBytes.size() - FAt) / 2) throw CutOff();
    std::wstring text(units, L'\0');
    for (size_t i = 0; i < units; ++i)
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(FBytes[FAt + 2 * i]) |
                                     (static_cast<unsigned char>(FBytes[FAt + 2 * i + 1]) << 8));
    FAt += units * 2;
    return text;
  }
  std::vector<BYTE> Block() {
    const size_t size = Number();
    Need(size);
    std::vector<BYTE> block(FBytes.begin() + static_cast<std::ptrdiff_t>(FAt),
                            FBytes.begin() + static_cast<std::ptrdiff_t>(FAt + size));
    FAt += size;
    return block;
  }
  bool AtEnd() const noexcept { return FAt == FBytes.size(); }

private:
  static EUserError CutOff() { return EUserError(L"the key backup's extra file is cut off"); }
  void Need(size_t size) const {
    // Compares with what is left instead of adding to FAt, so a huge size cannot overflow the sum.
    if (size > FBytes.size() - FAt) throw CutOff();
  }
  std::string_view FBytes;
  size_t FAt = 0;
};

constexpr uint32_t ExtraMagic = 0x584B4D50;  // "PMKX"
// Format 1 kept no class name of a volatile key; its records still restore.
constexpr uint32_t OldExtraFormat = 1;
constexpr uint32_t ExtraFormat = 2;
constexpr uint32_t VolatileFlag = 1;

}  // namespace

std::string EncodeKeyExtra(const TKeyTree& tree) {
  TWriter writer;
  writer.Number(ExtraMagic);
  writer.Number(ExtraFormat);
  writer.Number(static_cast<uint32_t>(tree.size()));
  for (const auto& key : tree) {
    writer.Text(key.Path);
    writer.Number(key.Volatile ? VolatileFlag : 0);
    writer.Block(key.AccessList);
    // A non-volatile key writes a value count of zero and neither values nor a class.
    writer.Number(key.Volatile ? static_cast<uint32_t>(key.Values.size()) : 0);
    if (!key.Volatile) continue;
    for (const auto& [name, value] : key.Values) {
      writer.Text(name);
      writer.Number(value.Type);
      writer.Block(value.Data);
    }
    // The class follows the values; format 1 records end before it.
    writer.Text(key.Class);
  }
  return writer.Take();
}

TKeyTree DecodeKeyExtra(std::string_view bytes) {
  TReader reader(bytes);
  const uint32_t magic = reader.Number(), format = reader.Number();
  // A wrong magic or a format other than 1 or 2 is refused before the key count is read.
  if (magic != ExtraMagic || (format != ExtraFormat && format != OldExtraFormat))
    throw EUserError(L"the key backup's extra file is not in a known format");
  TKeyTree tree;
  const uint32_t count = reader.Number();
  for (uint32_t i = 0; i < count; ++i) {
    TTreeKey key;
    key.Path = reader.Text();
    const uint32_t flags = reader.Number();
    // Any set bit besides the volatile one is refused.
    if (flags & ~VolatileFlag) throw EUserError(L"the key backup's extra file has unknown flags");
    key.Volatile = flags & VolatileFlag;
    key.AccessList = reader.Block();
    // The reader takes as many values as the count says, for every key; the writer gives
    // non-volatile keys zero.
    const uint32_t values = reader.Number();
    for (uint32_t v = 0; v < values; ++v) {
      std::wstring name = reader.Text();
      TRegistryValue value;
      value.Type = reader.Number();
      value.Data = reader.Block();
      key.Values.emplace_back(std::move(name), std::move(value));
    }
    if (key.Volatile && format == ExtraFormat) key.Class = reader.Text();
    tree.push_back(std::move(key));
  }
  // Leftover bytes fail the whole decode, just as a short input does through CutOff.
  if (!reader.AtEnd()) throw EUserError(L"the key backup's extra file has bytes after its end");
  return tree;
}
