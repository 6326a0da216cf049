#include "runtime/kernel/property_slot.h"

#include <cstdint>
#include <string>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

struct Nodes {
  int count = 3;
  double values[2] = {1.5, -2.0};
};

struct Flows {
  int count = 5;
  int64_t end_of_run_registered = 0;
};

// A record of the loaded model with its own creation and end-of-run
// functions, which count their calls.
struct Sources {
  double level = 0.25;
  int64_t end_of_run_registered = 0;
};

tvk::PropertySlot nodesSlot{"ACF_Nodes", "NodesWhere"};
tvk::PropertySlot flowsSlot{"ACF_Flows", "FlowsWhere"};
tvk::PropertySlot sourcesSlot{"DRV_Vars", "SourcesWhere"};

int makes = 0;
int releases = 0;
int sourcesCreated = 0;
int sourcesReset = 0;

Sources *CreateSources() {
  ++sourcesCreated;
  return tvk::InitRecord<Sources, sourcesSlot>();
}

void ResetSources(int code, void *record) {
  ++sourcesReset;
  tvk::ResetRecord<Sources>(code, record);
}

// End-of-run function of a record of one run: releases it, empties the cell.
void ReleaseNodes(int, void *cell) {
  auto **record = static_cast<Nodes **>(cell);
  delete *record;
  *record = nullptr;
  ++releases;
}

Nodes *NodesOfRun() {
  return tvk::FindOrCreateRunRecord<Nodes>(
      tvk::SlotCell(nodesSlot, TvkCurrentSystem()),
      [] {
        ++makes;
        return tvk::NewRecord<Nodes>(nodesSlot.allocWhere);
      },
      ReleaseNodes);
}

void *CellContent(GlobalSystem *system, const char *name) {
  return system->propertySlots[TvkGetPropertyIndex(name)];
}

// The at-end functions of this run registered with a system for a record.
int EndOfRunRegistrations(GlobalSystem *system, const void *record) {
  const auto *registry =
      static_cast<const AtEndRegistry *>(TvkGetDataStore(system, "TVK_Install_At_End", 0));
  int count = 0;
  if (registry && registry->atEndFunctions)
    for (int i = 0; i < registry->atEndFunctions->size; ++i)
      count += registry->atEndFunctions->items[i].pointerArgument == record;
  return count;
}

// Two kinds of record, in turn and in two systems, each in its own named
// slot; a record of one run is created once and released at the end of the
// run; a record of the loaded model comes back to its initial values at the
// end of the run and goes at the unload.
TEST_F(KernelTest, EachKindOfRecordKeepsItsOwnSlot) {
  makes = releases = 0;
  GlobalSystem *first = MakeSystem(1, 1, 1);
  Nodes *nodes = NodesOfRun();
  Flows *flows = tvk::StartRecord<Flows, flowsSlot>();
  ASSERT_NE(nodes, nullptr);
  ASSERT_NE(flows, nullptr);
  EXPECT_EQ(CellContent(first, "ACF_Nodes"), nodes);
  EXPECT_EQ(CellContent(first, "ACF_Flows"), flows);
  EXPECT_EQ(NodesOfRun(), nodes);
  EXPECT_EQ((tvk::StartRecord<Flows, flowsSlot>()), flows);
  EXPECT_EQ(tvk::FindRecord<Nodes>(nodesSlot), nodes);
  EXPECT_EQ(tvk::FindRecord<Flows>(flowsSlot), flows);
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(nodes->count, 3);
  EXPECT_EQ(flows->count, 5);

  // A second system has its own cells.
  GlobalSystem *second = InitGlobalSystem(1, 1, 1, 0);
  EXPECT_EQ(tvk::FindRecord<Nodes>(nodesSlot, second), nullptr);
  EXPECT_EQ(tvk::FindRecord<Flows>(flowsSlot, second), nullptr);
  SetGlobalSystem(second);
  Flows *secondFlows = tvk::StartRecord<Flows, flowsSlot>();
  EXPECT_NE(secondFlows, flows);
  EXPECT_EQ(CellContent(second, "ACF_Flows"), secondFlows);
  EXPECT_EQ(CellContent(second, "ACF_Nodes"), nullptr);
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  EXPECT_EQ(CellContent(second, "ACF_Flows"), nullptr);
  DeleteGlobalSystem(second);
  SetGlobalSystem(first);
  EXPECT_EQ(tvk::FindRecord<Flows>(flowsSlot), flows);

  flows->count = 11;
  nodes->values[0] = 9.0;
  TvkCallAtEnd(0);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(CellContent(first, "ACF_Nodes"), nullptr);
  EXPECT_EQ(CellContent(first, "ACF_Flows"), flows);
  EXPECT_EQ(flows->count, 5);

  // The next run creates its record of one run again.
  Nodes *again = NodesOfRun();
  EXPECT_EQ(makes, 2);
  EXPECT_EQ(again->values[0], 1.5);
  TvkCallAtEnd(0);
  EXPECT_EQ(releases, 2);

  TvkSignalModelUnload();
  EXPECT_EQ(CellContent(first, "ACF_Flows"), nullptr);
  EXPECT_EQ(tvk::TakeRecord<Flows>(flowsSlot), nullptr);
}

// A system record used for three runs (a daemon host may run one loaded
// model several times): the end of every run, not only of the first, brings
// a record of the loaded model back to its initial values, so the third run
// starts like the first. However often a run starts the record, its
// end-of-run function is registered once in that run and called once at its
// end; the record is created once.
TEST_F(KernelTest, EveryRunsEndResetsARecordOfTheLoadedModel) {
  GlobalSystem *system = MakeSystem(1, 1, 1);
  sourcesCreated = sourcesReset = 0;
  Flows *flows = nullptr;
  Sources *sources = nullptr;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (int start = 0; start < 2; ++start) {
      flows = tvk::StartRecord<Flows, flowsSlot>();
      sources = tvk::StartRecord<Sources, sourcesSlot, ResetSources, CreateSources>();
    }
    ASSERT_NE(flows, nullptr);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(flows->count, 5) << "the run starts from the initial values";
    EXPECT_EQ(sources->level, 0.25) << "the run starts from the initial values";
    EXPECT_EQ(EndOfRunRegistrations(system, flows), 1);
    EXPECT_EQ(EndOfRunRegistrations(system, sources), 1);
    flows->count += 10 * run;
    sources->level = double(run);
    TvkCallAtEnd(0);
    EXPECT_EQ(flows->count, 5);
    EXPECT_EQ(sources->level, 0.25);
    EXPECT_EQ(sourcesReset, run);
  }
  EXPECT_EQ(sourcesCreated, 1);
  EXPECT_EQ(CellContent(system, "ACF_Flows"), flows);
  EXPECT_EQ(CellContent(system, "DRV_Vars"), sources);
}

TEST_F(KernelTest, WithoutASystemThereIsNoRecord) {
  SetGlobalSystem(nullptr);
  makes = 0;
  EXPECT_EQ(tvk::SlotCell(nodesSlot, nullptr), nullptr);
  EXPECT_EQ(tvk::FindRecord<Nodes>(nodesSlot), nullptr);
  EXPECT_EQ(tvk::TakeRecord<Nodes>(nodesSlot), nullptr);
  EXPECT_EQ(NodesOfRun(), nullptr);
  EXPECT_EQ(makes, 0);
  // A record of the loaded model needs a system to keep it.
  TVK_EXPECT_EXIT_CODE((tvk::StartRecord<Flows, flowsSlot>()), 1);
  EXPECT_NE(Err().find("Could not allocate storage in FlowsWhere"), std::string::npos) << Err();
}

}  // namespace
