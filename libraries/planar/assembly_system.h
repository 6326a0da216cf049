// The planar assembly system: the picture of the mechanism that the planar
// submodels declare at initialisation (solids, junctions, sensors and their
// ports) and the arrays the kinematic assembly builds from it. One record
// per system record, kept in its property slot "PLM_assembly".
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tvk::planar {

// Longest submodel name a node holds; a longer one is refused.
constexpr size_t kMaxSubmodelName = 255;

enum SubmodelKind { kSolid = 0, kJunction = 1, kSensor = 2 };
enum JunctionType {
  kRevolute = 0,
  kTranslational = 1,
  kTranslationRevolute = 2,
  kJack = 3,
  kContact = 4
};

struct PLMSubmodel;

struct PLMPort {
  // Two ports of different submodels with equal link indexes are connected.
  int linkIndex = -1;
  // Position and angle (radians) in the owner's local frame; absolute for
  // the ground.
  double x = 0.0;
  double y = 0.0;
  double angle = 0.0;
  int secondIndex = -1;  // variable index of the port's x position
  int thirdIndex = -1;   // variable index of the port's y position
  int fourthIndex = -1;  // the owner's depth result index
  double jack = 0.1;
  PLMSubmodel *owner = nullptr;
  PLMPort *linked = nullptr;
  int number = 0;  // 1-based position in the owner's port list (for messages)
};

struct PLMSubmodel {
  int kind = kSolid;
  std::string name;
  int instance = 0;
  double jack = 0.0;
  // The body's variables: angle in radians, angular velocity in rad/s.
  double *x = nullptr;
  double *y = nullptr;
  double *depth = nullptr;
  double *angle = nullptr;
  double *xVelocity = nullptr;
  double *yVelocity = nullptr;
  double *angularVelocity = nullptr;
  double frameX = 0.0;  // origin of the body's local reference frame
  double frameY = 0.0;
  // State indexes of x, y, angle, x velocity, y velocity, angular velocity.
  int stateIndexes[6] = {0, 0, 0, 0, 0, 0};
  // Variable indexes of x, y, depth, angle.
  int resultIndexes[4] = {-1, -1, -1, -1};
  int contact[5] = {0, 0, 0, 0, 0};
  int junctionType = kRevolute;
  int bodyNumber = -1;  // 0 ground, 1.. numbered bodies
  std::vector<double> contourX;
  std::vector<double> contourY;
  std::vector<std::unique_ptr<PLMPort>> ports;  // in order of declaration
};

struct PLMSystem {
  std::vector<std::unique_ptr<PLMSubmodel>> submodels;  // in order of first declaration
  // Filled by the kinematic assembly.
  std::vector<PLMSubmodel *> junctions;  // one per junction row
  std::vector<double> junctionTable;     // 9 doubles per junction row
  std::vector<double> positions;         // x, y, angle per numbered body
  std::vector<double> velocities;        // x velocity, y velocity, angular velocity
  std::vector<double> lockedPositions;   // position indexes of locked coordinates
  std::vector<double> lockedVelocities;  // velocity indexes of locked velocities
  int junctionCount = 0;
  int bodyCount = 0;
  int lockedPositionCount = 0;
  int lockedVelocityCount = 0;
  // Whether the end-of-run function is registered in this run
  // (tvk::RegisterEndOfRun).
  bool end_of_run_registered = false;
};

// The record of the current system, created on first use.
PLMSystem *GetPLMSystem();
// The first node with this instance and name, or null.
PLMSubmodel *FindSubmodel(const char *name, int instance);
// Appends a new node (name checked against the length limit).
PLMSubmodel *AddSubmodel(const char *name, int instance);
// Appends a new port to the node.
PLMPort *AddNewPort(PLMSubmodel *node);
// Empties the record (the end-of-run function).
void FreePlanarAssemblyMemory(int code, void *record);

}  // namespace tvk::planar
