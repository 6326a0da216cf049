// Global-parameter file library: one object per global parameter, lists of
// them, Latin-1/UTF-8 conversion, and the readers and writers of whole
// parameter sets (XML ".tvkgp" file, legacy ".gp"/".gp2" text files).
//
// The library is self-contained: it uses the C library and Expat only and
// never touches the system record. Strings handed out are heap copies that
// the caller releases with TVKGP_String_Free / TVKGP_StringList_Free.
#ifndef TVK_PARAMETERS_GP_LIBRARY_H
#define TVK_PARAMETERS_GP_LIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

// Parameter types.
enum { TVKGP_TYPE_NONE = 0, TVKGP_TYPE_REAL = 1, TVKGP_TYPE_INT = 2, TVKGP_TYPE_TEXT = 3 };

typedef struct TVKGP_GP TVKGP_GP;
typedef struct TVKGP_GPList TVKGP_GPList;

// Character sets. *out must be null on entry; 0 on success, -1 otherwise.
int TVKGP_String_ConvertFromUTF8ToLatin1(char **out, const char *in);
int TVKGP_String_ConvertFromLatin1ToUTF8(char **out, const char *in);

// Objects.
TVKGP_GP *TVKGP_GP_CreateReal(const char *name, const char *title, const char *value,
                              const char *unit, const char *minimum, const char *maximum,
                              const char *defaultValue, const char *circuitScopeId,
                              const char *dataPath);
TVKGP_GP *TVKGP_GP_CreateInt(const char *name, const char *title, const char *value,
                             const char *minimum, const char *maximum, const char *defaultValue,
                             const char *circuitScopeId, const char *dataPath);
TVKGP_GP *TVKGP_GP_CreateText(const char *name, const char *title, const char *value,
                              const char *defaultValue, const char *circuitScopeId,
                              const char *dataPath);
int TVKGP_GP_Destroy(TVKGP_GP **gp);
int TVKGP_String_Free(char **s);
int TVKGP_StringList_Free(char ***list, int count);

// Lists (they do not own the objects).
TVKGP_GPList *TVKGP_GPList_Create(void);
int TVKGP_GPList_Destroy(TVKGP_GPList **list);
int TVKGP_GPList_Append(TVKGP_GPList *list, TVKGP_GP *gp);
int TVKGP_GPList_Remove(TVKGP_GPList *list, const char *name);
int TVKGP_GPList_GetSize(TVKGP_GPList *list, unsigned *size);
int TVKGP_GPList_GetAt(TVKGP_GPList *list, int index, TVKGP_GP **gp);

// Field access. String getters need *out == null and give a copy.
int TVKGP_GP_GetName(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetTitle(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetValue(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetDefaultValue(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetCircuitScopeId(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetDataPath(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetUnit(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetMinValue(TVKGP_GP *gp, char **out);
int TVKGP_GP_GetMaxValue(TVKGP_GP *gp, char **out);
int TVKGP_GP_SetValue(TVKGP_GP *gp, const char *value);
int TVKGP_GP_SetUnit(TVKGP_GP *gp, const char *unit);
int TVKGP_GP_SetMinValue(TVKGP_GP *gp, const char *text);
int TVKGP_GP_SetMaxValue(TVKGP_GP *gp, const char *text);
int TVKGP_GP_GetType(TVKGP_GP *gp, int *type);
int TVKGP_GP_GetEvalOrder(TVKGP_GP *gp, int *order);
int TVKGP_GP_SetEvalOrder(TVKGP_GP *gp, int order);
int TVKGP_GP_IsEnum(TVKGP_GP *gp);
int TVKGP_GP_GetEnum(TVKGP_GP *gp, char ***strings, int *count);
int TVKGP_GP_SetEnum(TVKGP_GP *gp, char **strings, int count);
int TVKGP_GP_IsLocalToSC(TVKGP_GP *gp);

// Whole parameter sets, addressed by base name, directory and extension:
// files "<dir>/<base>_.tvkgp<ext>", "<dir>/<base>_.gp<ext>", "<dir>/<base>_.gp2<ext>".
// The objects read are appended to the caller's list and belong to the
// caller (TVKGP_GP_Destroy each, then TVKGP_GPList_Destroy the list); the
// name arrays are released with TVKGP_StringList_Free and their count.
int TVKGP_IO_ReadGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list);
int TVKGP_IO_ReadModelGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list);
int TVKGP_IO_ReadSCGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list);
int TVKGP_IO_ReadGPNames(const char *base, const char *dir, const char *ext, char ***names,
                         int *count);
int TVKGP_IO_ReadModelGPNames(const char *base, const char *dir, const char *ext, char ***names,
                              int *count);
int TVKGP_IO_ReadSCGPNames(const char *base, const char *dir, const char *ext, char ***names,
                           int *count);
int TVKGP_IO_ReadGPsFromFile(const char *path, TVKGP_GPList *list);
int TVKGP_IO_WriteGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list);
int TVKGP_IO_WriteGPsToXML(const char *base, const char *dir, const char *ext, TVKGP_GPList *list);
int TVKGP_IO_ConvertLegacyFileToXML(const char *base, const char *dir, const char *newBase,
                                    const char *newDir, const char *ext);

#ifdef __cplusplus
}
#endif

#endif
