// The built-in data of the two-phase library, generated into
// libraries/two_phase/generated/ by tools/two_phase/gen_two_phase_data.py.
#pragma once

namespace tpf {
constexpr int kCatalogueRows = 51;  // 41 built-in fluids, 10 user rows
constexpr int kBuiltinRows = 41;
constexpr int kFirstUserRow = 41;
constexpr int kUserRows = 10;
constexpr int kFluidInfoLength = 137;  // values per catalogue row
constexpr int kMaxVariants = 5;
constexpr int kVariantLength = 19;  // values per equation-of-state variant
constexpr int kTransportLength = 36;
constexpr int kCpRows = 64;
constexpr int kCpRowLength = 40;

// Catalogue names, NUL-padded (blends 39, 40 and the user rows are empty).
extern const char kFluidName[kCatalogueRows][100];
// Number of equation-of-state variants of each built-in row.
extern const int kVariantCount[kBuiltinRows];
// 1 where the variant's equation and ideal-gas part exist, else 0.
extern const unsigned char kVariantAvailable[kBuiltinRows][kMaxVariants];
// Catalogue rows in their positional layout: n, component rows, fractions,
// molar mass, R, acentric factor, the variant blocks, the transport part.
extern const double kFluidInfo[kCatalogueRows][kFluidInfoLength];
// Ideal-gas heat-capacity rows (pure rows and the four ideal-mixture rows).
extern const double kCpInfo[kCpRows][kCpRowLength];
// 1 where a cp row holds data.
extern const unsigned char kCpRowFilled[kCpRows];
}  // namespace tpf
