// Units manager: the units file "TVK.units" (domains with seven base
// exponents, one SI unit each, other units by factor and offset, bridges
// between domains) and the conversion between units or unit expressions
// such as "km/h" or "m/s**2".
//
// value in unit2 = value in unit1 * factor + offset
#ifndef TVK_PARAMETERS_UNITS_H
#define TVK_PARAMETERS_UNITS_H

#ifdef __cplusplus
extern "C" {
#endif

#define TVK_UNIT_BASES 7

typedef struct TVKUnit TVKUnit;
typedef struct TVKUnitDomain TVKUnitDomain;
typedef struct UnitsManager UnitsManager;

// Loads the units file once per run (from the current directory, else from
// the given directory specification, by default "$TVK").
int InitUnitsManager(const char *directorySpecification);
// Releases everything; registered for the end of the run by InitUnitsManager.
void FreeAllUnitStuff(int code, int argument);

int GetConvFactFromU1toU2(const char *unit1, const char *unit2, double *factor, double *offset);
int GetConvFactAndBase(const char *unit, double *factor, double *offset,
                       int exponents[TVK_UNIT_BASES]);
int GetConvFact(const char *unit, double *factor, double *offset);
int AreUnitsHomogeneous(const char *unit1, const char *unit2);

// Records (the manager owns every domain, a domain its units).
UnitsManager *GetUnitsManager(void);
TVKUnit *GetUnit(UnitsManager *manager, const char *name);
TVKUnitDomain *GetUnitDomainPtr(const char *domainLine);
TVKUnit *GetDomainUnit(TVKUnitDomain *domain, const char *name);
// 1 after the domain took the unit over; -1 when the domain already has a
// unit of that name (the caller keeps the new one).
int AddUnit(TVKUnitDomain *domain, TVKUnit *unit);
TVKUnit *GetUnitPtr(const char *name, TVKUnitDomain *domain, const char *preferredName,
                    const char *conversion, double factor, double offset, int angleBrackets,
                    int isSI);
int SetPreferredUnitLinks(UnitsManager *manager, TVKUnitDomain *domain);
const char *GetConversionString(TVKUnit *unit);
void FreeTVKUnitDomain(TVKUnitDomain *domain);
void FreeTVKUnit(TVKUnit *unit);

#ifdef __cplusplus
}
#endif

#endif
