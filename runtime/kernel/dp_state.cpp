/*
 * Keeps one process-wide coupling record, in static storage, along with four flags that live
 * outside it. g_data doubles as the "record exists" mark: setters go through Data(), which creates
 * the record on first use, while the queries read g_data directly and answer 0 or null when it is
 * unset. For a master the coupling file name is built on the first request for it. A stop reported
 * by the master reaches a slave through isIntegrationStopRequired.
 */
#include "runtime/kernel/dp_state.h"

#include <cstdio>
#include <cstring>

#include "runtime/kernel/filenames.h"

namespace {
CfdDpData g_storage;
CfdDpData *g_data = nullptr;
int g_mgtBackup = 0;
int HydrDPMaster = 0;
int RollbackInSlave = 1;

CfdDpData *Data() {
  if (!g_data) CreateCfdDpData();
  return g_data;
}
}  // namespace

namespace tvk {
void ResetDpState() {
  // Dropping the pointer is enough for the record: the next Data() call zeroes the storage before
  // using it.
  g_data = nullptr;
  g_mgtBackup = 0;
  HydrDPMaster = 0;
  RollbackInSlave = 1;
}
}  // namespace tvk

extern "C" int AreCfdDpDataInit(void) { return g_data ? 1 : 0; }

// Calling this again wipes the model type, the file ids and the stop notice already stored.
extern "C" void CreateCfdDpData(void) {
  std::memset(&g_storage, 0, sizeof g_storage);
  g_data = &g_storage;
}

extern "C" void InitCfdDpData(void) { CreateCfdDpData(); }

extern "C" void SetCfdDpModelType(int type) { Data()->modelType = type; }

extern "C" void RegisterCfdDpSlaveFileIds(int id1, int id2) {
  CfdDpData *d = Data();
  d->modelType = 2;
  d->slaveFileId1 = id1;
  d->slaveFileId2 = id2;
}

extern "C" int IsCfdDpModelTypeSet(void) { return (g_data && g_data->modelType != 0) ? 1 : 0; }
extern "C" int IsCfdDpMasterModel(void) { return (g_data && g_data->modelType == 1) ? 1 : 0; }
extern "C" int IsCfdDpSlaveModel(void) { return (g_data && g_data->modelType == 2) ? 1 : 0; }

extern "C" int AreCfdDpFileIdsSet(void) {
  return (g_data && g_data->slaveFileId1 > 0 && g_data->slaveFileId2 > 0) ? 1 : 0;
}

extern "C" void GetCfdDpSlaveFileIds(int *id1, int *id2) {
  if (id1) *id1 = g_data ? g_data->slaveFileId1 : 0;
  if (id2) *id2 = g_data ? g_data->slaveFileId2 : 0;
}

extern "C" int SetCfdDpFullFileName(const char *base, const char *ext) {
  CfdDpData *d = Data();
  // Cleared first, so that a failure below leaves no name instead of an old one.
  d->fileName = nullptr;
  if (!base) return -1;
  const int n =
      ext ? std::snprintf(d->fullFileName, sizeof d->fullFileName, "%s.cfd1d.dp.%s", base, ext)
          : std::snprintf(d->fullFileName, sizeof d->fullFileName, "%s.cfd1d.dp", base);
  // snprintf returns the length it needed: 511 characters still fit with the terminator, 512 mean
  // truncation.
  if (n < 0 || n >= TVK_DP_FILE_NAME_SIZE) {
    d->fullFileName[0] = '\0';
    return -1;
  }
  d->fileName = d->fullFileName;
  return 0;
}

extern "C" void InitMasterFileName(void) {
  // A batch run is one with a file-name extension.
  const char *ext = GetFileNameExtension();
  SetCfdDpFullFileName(GetCircuitName(), ext);
}

extern "C" const char *GetCfdDpFullFileName(void) {
  if (!g_data) return nullptr;
  // A failed build leaves fileName null, so the next call tries again.
  if (g_data->modelType == 1 && !g_data->fileName) InitMasterFileName();
  return g_data->fileName;
}

extern "C" void notifyDpMasterStoppedBeforeEndTime(double t) {
  CfdDpData *d = Data();
  d->masterStopped = 1;
  d->newFinalTime = t;
}

extern "C" int hasDpMasterStoppedBeforeEndTime(void) { return g_data ? g_data->masterStopped : 0; }
extern "C" double getDpMasterNewFinalTime(void) { return g_data ? g_data->newFinalTime : 0.0; }

extern "C" int isIntegrationStopRequired(void) {
  return (g_data && g_data->modelType == 2 && g_data->masterStopped) ? 1 : 0;
}

// The request stays raised through any number of polls until resetBackupRequest.
extern "C" void notifyStateBackup(void) { g_mgtBackup = 1; }
extern "C" int isStateBackupRequired(void) { return g_mgtBackup; }
extern "C" void resetBackupRequest(void) { g_mgtBackup = 0; }

extern "C" void SetHydrDPMaster(void) { HydrDPMaster = 1; }
extern "C" int IsHydrDPMaster(void) { return HydrDPMaster; }
extern "C" void SetSkipRollbackInSlave(void) { RollbackInSlave = 0; }
extern "C" int IsRollbackInSlave(void) { return RollbackInSlave; }
