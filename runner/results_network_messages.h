// The rows of the results network and the messages that carry them.
//
// A message (a frame) is the payload length as 8 lowercase hexadecimal
// characters, right-aligned and padded with blanks, followed by the payload:
// a Boost.Serialization text archive holding one object. The archive's
// stream carries Boost.Math's non-finite number facets, so infinities and
// NaNs survive the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <memory>
#include <string>
#include <vector>

// Head of one message of rows.
struct ResultsPoolInfo {
  std::uint32_t reserved = 0;               // always 0 from this client
  std::uint32_t selectionId = 0;            // the id given with the selection
  std::uint32_t firstRecord = 0xFFFFFFFFu;  // results-file record of the first row
};

using ResultRow = std::shared_ptr<std::vector<double>>;

// The rows gathered for the next message. Row storage is kept between
// messages: clear() only forgets the rows.
class ResultsPool {
 public:
  ResultsPoolInfo info;
  std::uint32_t width = 0;  // values per row: the time and the selected variables
  std::uint32_t rowCount = 0;
  std::vector<ResultRow> rows;

  void clear() { rowCount = 0; }
  bool empty() const { return rowCount == 0; }
  // The storage of a new last row, `width` doubles long.
  std::vector<double> &appendRow();
};

// The archived objects.
struct StringArchivableDecorator {
  std::string text;  // 8-bit Latin-1

  template <class Archive>
  void serialize(Archive &archive, unsigned int) {
    archive &text;
  }
};

struct OXTALResultsPoolInfoArchivableDecorator {
  ResultsPoolInfo info;

  template <class Archive>
  void serialize(Archive &archive, unsigned int) {
    archive &info.reserved;
    archive &info.selectionId;
    archive &info.firstRecord;
  }
};

// Written only: the row count and the width, the info object, then each row
// as a vector of `width` doubles.
struct OXTALResultsPoolArchivableDecorator {
  const ResultsPool *pool = nullptr;

  template <class Archive>
  void serialize(Archive &archive, unsigned int);
};

namespace resultsnet {

inline constexpr std::size_t kHeaderSize = 8;
// A reply longer than this is refused before anything is allocated.
inline constexpr std::uint64_t kMaxReplyLength = std::uint64_t{1} << 20;

// The locale of every archive stream: the global one with the non-finite
// number facets.
const std::locale &archiveLocale();

// The 8-character header of a payload length; false when the length needs
// more than 8 hexadecimal digits.
bool formatHeader(std::uint64_t length, char (&header)[kHeaderSize]);
// The length in a received header: hexadecimal digits after optional
// leading blanks, nothing else; false otherwise.
bool parseHeader(const char *header, std::uint64_t &length);

// One object as its archive text (never throws; false when the archive
// could not be written).
bool archive(const StringArchivableDecorator &object, std::string &payload);
bool archive(const OXTALResultsPoolArchivableDecorator &object, std::string &payload);
// A string object from an archive text; false when the text is not one.
bool unarchive(const std::string &payload, StringArchivableDecorator &object);

}  // namespace resultsnet
