/*
 * Turns pooled rows and strings into archive text, reads strings back, and makes and parses the
 * length header sent ahead of that text. A pool grows through appendRow() and keeps its row
 * storage across clear(). Writing and reading share one locale, and exceptions from the archives
 * end here as a false result.
 */
#include "runner/results_network_messages.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/math/special_functions/nonfinite_num_facets.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdio>
#include <sstream>

std::vector<double> &ResultsPool::appendRow() {
  // Slots grow by 10 as null pointers and get a vector on first use. A reused row may hold old
  // values, so the caller must fill all of it.
  if (rowCount == rows.size()) rows.resize(static_cast<std::size_t>(rowCount) + 10);
  ResultRow &row = rows[rowCount];
  if (!row) row = std::make_shared<std::vector<double>>();
  row->resize(width);
  ++rowCount;
  return *row;
}

template <class Archive>
void OXTALResultsPoolArchivableDecorator::serialize(Archive &archive, unsigned int) {
  std::uint32_t rowCount = pool->rowCount;
  std::uint32_t width = pool->width;
  archive &rowCount;
  archive &width;
  OXTALResultsPoolInfoArchivableDecorator info{pool->info};
  archive &info;
  // Slots from rowCount on may be null or stale, so rows.size() is not the bound.
  for (std::uint32_t i = 0; i < rowCount; ++i) archive & * pool->rows[i];
}

namespace resultsnet {

const std::locale &archiveLocale() {
  // Built on the first call: later changes of the global locale have no effect. The locale owns
  // both facets.
  static const std::locale locale(
      std::locale(std::locale(), new boost::math::nonfinite_num_put<char>),
      new boost::math::nonfinite_num_get<char>);
  return locale;
}

bool formatHeader(std::uint64_t length, char (&header)[kHeaderSize]) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%8llx", static_cast<unsigned long long>(length));
  // The 8 is a minimum width: 300 gives five blanks and 12c, but 0x100000000 gives 9 characters
  // and is refused.
  if (n != static_cast<int>(kHeaderSize)) return false;
  std::copy(text, text + kHeaderSize, header);
  return true;
}

bool parseHeader(const char *header, std::uint64_t &length) {
  std::size_t i = 0;
  while (i < kHeaderSize && header[i] == ' ') ++i;
  if (i == kHeaderSize) return false;
  std::uint64_t value = 0;
  for (; i < kHeaderSize; ++i) {
    const char c = header[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // At most eight digits, so no overflow; 12c runs through 1, 18 and 300.
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  length = value;
  return true;
}

namespace {

template <class Object>
bool archiveObject(const Object &object, std::string &payload) {
  try {
    std::ostringstream stream;
    stream.imbue(archiveLocale());
    {
      // The archive's destructor still writes to the stream, so its scope must close before the
      // text is taken. no_codecvt keeps the imbued locale in place.
      boost::archive::text_oarchive archive(stream, boost::archive::no_codecvt);
      archive << object;
    }
    if (!stream) return false;
    payload = std::move(stream).str();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool archive(const StringArchivableDecorator &object, std::string &payload) {
  return archiveObject(object, payload);
}

bool archive(const OXTALResultsPoolArchivableDecorator &object, std::string &payload) {
  return object.pool && archiveObject(object, payload);
}

bool unarchive(const std::string &payload, StringArchivableDecorator &object) {
  try {
    std::istringstream stream(payload);
    stream.imbue(archiveLocale());
    boost::archive::text_iarchive archive(stream, boost::archive::no_codecvt);
    archive >> object;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace resultsnet
