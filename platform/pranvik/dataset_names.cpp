/*
 * Builds side-file paths as text; the disk is consulted only in a non-strict lookup of a dataset
 * other than the reference one.
 */
#include "platform/pranvik/dataset_names.h"

#include <sys/stat.h>

namespace {

constexpr char kReferenceDataSet[] = "ref";

// Any stat failure, such as a dangling symbolic link, counts as absent.
bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string DataSetNameUtils::getDefaultDataSetName() { return kReferenceDataSet; }

std::string DataSetNameUtils::getFilePathFromDataSetName(
    const std::string &baseName, const std::string &extension, const std::string &dataSetName,
    const std::string &directory, const std::string &separator, bool strict) {
  // The directory is not checked here, as it may hold slashes.
  for (const std::string *part : {&baseName, &extension, &dataSetName, &separator})
    if (part->find('/') != std::string::npos) return std::string();
  std::string plain = directory;
  if (!plain.empty() && plain.back() != '/') plain += '/';
  // Directory "out", base "m", separator "_" and extension "sim" give "out/m_.sim"; dataset "D"
  // then gives "out/m_.sim.D".
  plain += baseName + separator + "." + extension;
  if (dataSetName.empty() || dataSetName == kReferenceDataSet) return plain;
  std::string own = plain + "." + dataSetName;
  if (strict || exists(own)) return own;
  return plain;
}
