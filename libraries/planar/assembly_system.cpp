// The planar assembly record and the declaration functions that the planar
// submodels call to describe the mechanism.
#include "libraries/planar/assembly_system.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/planar/planar.h"
#include "runtime/tables/grid_readers.h"

namespace tvk::planar {
namespace {

// The record stays for the loaded model: the end of every run only empties
// it, and at model unload the record itself goes (also after a run that
// failed before its end).
PropertySlot g_assemblySlot{"PLM_assembly", "InitPLMSYSTEM"};

// Runs a step that allocates; an allocation failure ends the run with the
// step's name.
template <typename Step>
auto Allocating(const char *where, Step step) {
  // Nothing is returned after MemoryError, so this wrapper relies on that call not coming back.
  try {
    return step();
  } catch (const std::bad_alloc &) {
    MemoryError(where);
  }
}

}  // namespace

PLMSystem *GetPLMSystem() {
  return StartRecord<PLMSystem, g_assemblySlot, FreePlanarAssemblyMemory>();
}

// Both the name and the instance must match, and the search is linear. It never creates a node, so
// callers must handle a null result.
PLMSubmodel *FindSubmodel(const char *name, int instance) {
  if (!name) return nullptr;
  for (const auto &node : GetPLMSystem()->submodels)
    if (node->instance == instance && node->name == name) return node.get();
  return nullptr;
}

// No check for an existing entry is made here; FindOrAdd does that first. A name of exactly
// kMaxSubmodelName characters is still accepted.
PLMSubmodel *AddSubmodel(const char *name, int instance) {
  const char *text = name ? name : "";
  if (std::strlen(text) > kMaxSubmodelName) {
    tvkfprintf(stderr,
               "\nThe planar submodel name '%.40s...' (instance %d) is longer than %d "
               "characters.\n",
               text, instance, int(kMaxSubmodelName));
    TvkExit(1);
  }
  PLMSystem *record = GetPLMSystem();
  // The node is filled before it joins the list, so a failed allocation leaves no half-built
  // entry. Nodes live on the heap, so the returned pointer stays valid when the vector grows,
  // until the record is emptied.
  return Allocating("GetSubmodelPtr", [&] {
    auto node = std::make_unique<PLMSubmodel>();
    node->name = text;
    node->instance = instance;
    record->submodels.push_back(std::move(node));
    return record->submodels.back().get();
  });
}

PLMPort *AddNewPort(PLMSubmodel *node) {
  return Allocating("GetPortPtr", [&] {
    auto port = std::make_unique<PLMPort>();
    port->owner = node;
    // Ports are numbered from 1 in the order of declaration: with two ports present, the next is
    // number 3.
    port->number = int(node->ports.size()) + 1;
    node->ports.push_back(std::move(port));
    return node->ports.back().get();
  });
}

// Assigning an empty record destroys the nodes and their ports, so pointers obtained from
// FindSubmodel or AddNewPort must not be used afterwards.
void FreePlanarAssemblyMemory(int, void *argument) {
  auto *record = static_cast<PLMSystem *>(argument);
  if (!record) return;
  *record = PLMSystem{};
}

namespace {

PLMSubmodel *FindOrAdd(const char *name, int instance) {
  if (PLMSubmodel *node = FindSubmodel(name, instance)) return node;
  return AddSubmodel(name, instance);
}

}  // namespace
}  // namespace tvk::planar

using namespace tvk::planar;

// The solid, junction and sensor declarations create the node when needed. The calls that add
// details only look it up and return silently if it is absent, so the declaration has to come
// first.
extern "C" void SetSolid(const char *name, int instance) {
  FindOrAdd(name, instance)->kind = kSolid;
}

// The ground is a solid with body number 0. SetSolid goes first because the lookup on the next
// line does not create a node.
extern "C" void SetGround(const char *name, int instance) {
  SetSolid(name, instance);
  FindSubmodel(name, instance)->bodyNumber = 0;
}

// The kind and type stored here decide whether SetJackInfo and SetContactInfo later accept their
// data.
extern "C" void SetJunction(const char *name, int instance, int type) {
  PLMSubmodel *node = FindOrAdd(name, instance);
  node->kind = kJunction;
  node->junctionType = type;
}

extern "C" void SetSensor(const char *name, int instance, double *variableA, double *variableB) {
  PLMSubmodel *node = FindOrAdd(name, instance);
  node->kind = kSensor;
  // Each variable that is given becomes one port, in the order A then B, so a sensor with a single
  // variable has a single port, number 1.
  for (double *variable : {variableA, variableB})
    if (variable) AddNewPort(node)->linkIndex = GetVarIndex(variable);
}

extern "C" void SetSolidCOG(const char *name, int instance, double *x, double *y, double *angle,
                            double *xVelocity, double *yVelocity, double *angularVelocity) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node) return;
  // The addresses are kept, not the values, so the caller's variables must stay in place as long
  // as the record refers to them.
  node->x = x;
  node->y = y;
  node->angle = angle;
  node->xVelocity = xVelocity;
  node->yVelocity = yVelocity;
  node->angularVelocity = angularVelocity;
}

extern "C" void SetSolidStateIndexes(const char *name, int instance, int x, int y, int angle,
                                     int xVelocity, int yVelocity, int angularVelocity) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node) return;
  const int indexes[6] = {x, y, angle, xVelocity, yVelocity, angularVelocity};
  std::memcpy(node->stateIndexes, indexes, sizeof indexes);
}

extern "C" void SetSolidResIndexes(const char *name, int instance, int x, int y, int depth,
                                   int angle) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node) return;
  // Depth comes before angle here, unlike the state indexes, where angle is third.
  // SetPlanarPortWithIndex reads element 2 as the depth index, so this order must be kept.
  const int indexes[4] = {x, y, depth, angle};
  std::memcpy(node->resultIndexes, indexes, sizeof indexes);
}

extern "C" void SetSolidDepth(const char *name, int instance, double *depth) {
  if (PLMSubmodel *node = FindSubmodel(name, instance)) node->depth = depth;
}

extern "C" void SetSolidLocalFrame(const char *name, int instance, double x, double y) {
  if (PLMSubmodel *node = FindSubmodel(name, instance)) {
    node->frameX = x;
    node->frameY = y;
  }
}

extern "C" void SetPlanarPortWithIndex(const char *name, int instance, int linkIndex, double x,
                                       int secondIndex, double y, int thirdIndex, double angle) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node) return;
  PLMPort *port = AddNewPort(node);
  port->linkIndex = linkIndex;
  port->x = x;
  port->secondIndex = secondIndex;
  port->y = y;
  port->thirdIndex = thirdIndex;
  port->angle = angle;
  // The depth index is copied at this moment, so SetSolidResIndexes must be called before the
  // ports are declared; a later change does not reach existing ports.
  port->fourthIndex = node->resultIndexes[2];
}

extern "C" void SetPlanarPort(const char *name, int instance, double *linkVariable, double x,
                              int secondIndex, double y, int thirdIndex, double angle) {
  SetPlanarPortWithIndex(name, instance, GetVarIndex(linkVariable), x, secondIndex, y, thirdIndex,
                         angle);
}

extern "C" void SetSolidContour(const char *name, int instance, const char *fileName) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node || !fileName) return;
  int n = 0;
  double *x = nullptr;
  double *y = nullptr;
  // The reader allocates both arrays and this function has to free them on every way out. A null x
  // is taken as a failed read, and the node keeps its earlier contour.
  rtable1d_(fileName, &n, &x, &y);
  if (!x) {
    std::free(y);
    return;
  }
  // Too few points only cause a message; the points that were read are still stored.
  if (n <= 2)
    tvkfprintf(stderr, "\nThe contour file for %s instance %d must contain more than 2 points.\n",
               name, instance);
  const size_t count = n > 0 ? size_t(n) : 0;
  // Allocating is not used here because the two C arrays must be freed before MemoryError ends the
  // run.
  try {
    node->contourX.assign(x, x + count);
    node->contourY.assign(y, y + count);
  } catch (const std::bad_alloc &) {
    std::free(x);
    std::free(y);
    MemoryError("SetSolidContour");
  }
  std::free(x);
  std::free(y);
}

// The first two values belong to the first two ports and the third to the junction itself. Ports
// must already exist, because a value for an absent port is dropped.
extern "C" void SetJackInfo(const char *name, int instance, double a, double b, double c) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node || node->kind != kJunction || node->junctionType != kJack) return;
  node->jack = c;
  if (!node->ports.empty()) node->ports[0]->jack = a;
  if (node->ports.size() > 1) node->ports[1]->jack = b;
}

extern "C" void SetContactInfo(const char *name, int instance, int workingShape1, int workingShape2,
                               int referenceShape1, int referenceShape2, int collision) {
  PLMSubmodel *node = FindSubmodel(name, instance);
  if (!node || node->kind != kJunction || node->junctionType != kContact) return;
  // The order of these five integers is the layout of the contact array, so readers of that array
  // depend on it.
  const int data[5] = {workingShape1, workingShape2, referenceShape1, referenceShape2, collision};
  std::memcpy(node->contact, data, sizeof data);
}
