// The runner's readers of the parameter file (.param, read in step with the
// parameter data file), the variable list (.vl, XML) and the save flags
// (.ssf). The first byte chooses the reader; for the parameter files the
// rest is split at its first zero byte into .param and .data.
#include <cstring>
#include <string>

#include "fuzz/scratch_files.h"
#include "runner/model_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::ScratchDirectory();
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const std::size_t cut = text.find('\0');
      fuzzsupport::WriteFile("m_.param", text.substr(0, cut));
      fuzzsupport::WriteFile("m_.data",
                             cut == std::string::npos ? std::string() : text.substr(cut + 1));
      ParameterTable table;
      if (table.read(QStringLiteral("m"), QString()) && table.count() > 0)
        table.indexOf(table.parameters().first().name);
      break;
    }
    case 1: {
      fuzzsupport::WriteFile("m_.vl", text);
      VariableTable table;
      if (table.read(QStringLiteral("m"), QString())) {
        std::vector<std::int32_t> saved;
        table.savedVariableIndexes(saved);
      }
      break;
    }
    case 2: {
      fuzzsupport::WriteFile("m_.ssf", text);
      SaveFlags flags;
      readSaveFlags(QStringLiteral("m_.ssf"), flags);
      break;
    }
  }
  return 0;
}
