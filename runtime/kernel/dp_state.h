// Distributed-processing state of the model: master or slave of a coupling,
// the slave's file identifiers, the coupling file name, an early stop of the
// master and a request for a state backup. The drivers poll it after every
// step.
#pragma once

extern "C" {
#define TVK_DP_FILE_NAME_SIZE 512

typedef struct CfdDpData {
  int modelType;  // 0 unset, 1 master, 2 slave
  int slaveFileId1;
  int slaveFileId2;
  char fullFileName[TVK_DP_FILE_NAME_SIZE];
  const char *fileName;  // fullFileName once it was built, else null
  int masterStopped;
  double newFinalTime;
} CfdDpData;

int AreCfdDpDataInit(void);
void InitCfdDpData(void);
void CreateCfdDpData(void);
void SetCfdDpModelType(int type);
void RegisterCfdDpSlaveFileIds(int id1, int id2);
int IsCfdDpModelTypeSet(void);
int IsCfdDpMasterModel(void);
int IsCfdDpSlaveModel(void);
int AreCfdDpFileIdsSet(void);
void GetCfdDpSlaveFileIds(int *id1, int *id2);
// "<base>.cfd1d.dp.<ext>" (or without ".<ext>"); 0 on success, -1 when it
// does not fit in 511 characters (no file name then).
int SetCfdDpFullFileName(const char *base, const char *ext);
void InitMasterFileName(void);
const char *GetCfdDpFullFileName(void);

void notifyDpMasterStoppedBeforeEndTime(double t);
int hasDpMasterStoppedBeforeEndTime(void);
double getDpMasterNewFinalTime(void);
int isIntegrationStopRequired(void);

void notifyStateBackup(void);
int isStateBackupRequired(void);
void resetBackupRequest(void);

void SetHydrDPMaster(void);
int IsHydrDPMaster(void);
void SetSkipRollbackInSlave(void);
int IsRollbackInSlave(void);
}

namespace tvk {
// Forgets the distributed-processing data and flags (tests run several
// models in one process).
void ResetDpState();
}  // namespace tvk
