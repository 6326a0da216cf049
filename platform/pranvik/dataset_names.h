// Dataset names: a dataset is one set of side files of a model. The
// reference dataset "ref" is the files without a dataset extension
// (<model>_.sim, <model>_.vl, ...); any other dataset D is the files with
// the extension ".D" (<model>_.sim.D, ...).
#pragma once

#include <string>

class DataSetNameUtils {
 public:
  // The name of the reference dataset, "ref".
  static std::string getDefaultDataSetName();

  // The path of the `extension` file of dataset `dataSetName` for the model
  // `baseName`: directory (when not empty) / baseName + separator + "." +
  // extension, followed by "." + dataSetName unless the dataset is the
  // reference one (or empty). Unless `strict`, a dataset file that does not
  // exist gives the reference dataset's path instead, as the runner's
  // side-file check accepts the plain file for a batch run. Returns an empty
  // string when a name part would lead out of the directory (contains '/').
  static std::string getFilePathFromDataSetName(const std::string &baseName,
                                                const std::string &extension,
                                                const std::string &dataSetName,
                                                const std::string &directory,
                                                const std::string &separator, bool strict);
};
