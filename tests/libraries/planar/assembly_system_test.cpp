// The planar assembly record and its declaration functions: creation on
// first use, lookup by name and instance, the node and port fields each
// setter fills, and the end of the run.
#include <string>

#include "tests/libraries/planar/planar_fixture.h"

namespace {

using planartest::ExitCodeOf;
using planartest::PlanarTest;
using namespace tvk::planar;

// Drives the declaration functions of the planar assembly and inspects the record they build in
// the system's property slot. SetUp makes a system with no record; the first declaration creates
// it, later ones add nodes or find them again by name and instance, and the setters then fill the
// node found. Ports take some values from their node when they are added, so the order of calls
// shows in the result. TvkCallAtEnd empties the record but leaves it in its slot for the next run.
class AssemblySystem : public PlanarTest {
 protected:
  void SetUp() override {
    PlanarTest::SetUp();
    MakePlanarSystem(1, 4);
  }
  // Reads the slot without creating anything, so null means that nothing has been declared yet.
  void *Slot() { return system_->propertySlots[TvkGetPropertyIndex("PLM_assembly")]; }
};

TEST_F(AssemblySystem, FirstDeclarationCreatesTheRecordInItsSlot) {
  EXPECT_EQ(Slot(), nullptr);
  SetSolid("PLMDBOD0", 1);
  // Stops the test here if no record was made, before the lines below look into it.
  ASSERT_NE(Slot(), nullptr);
  EXPECT_EQ(Slot(), &Record());
  SetJunction("PLMPIV00", 1, kRevolute);
  EXPECT_EQ(Slot(), &Record()) << "one record per system";
  ASSERT_EQ(Record().submodels.size(), 2u);
  EXPECT_EQ(Record().submodels[0]->name, "PLMDBOD0");
  EXPECT_EQ(Record().submodels[1]->kind, kJunction);
}

TEST_F(AssemblySystem, EndOfRunEmptiesTheRecordButKeepsItInItsSlot) {
  SetSolid("PLMDBOD0", 1);
  // Gives the node a port as well, so that the end of the run has more than a bare node to clear.
  SetPlanarPortWithIndex("PLMDBOD0", 1, 3, 0.0, -1, 0.0, -1, 0.0);
  void *record = Slot();
  TvkCallAtEnd(0);
  EXPECT_EQ(Slot(), record);
  EXPECT_TRUE(Record().submodels.empty());
  EXPECT_EQ(Record().bodyCount, 0);
  SetSolid("PLMDBOD0", 1);
  EXPECT_EQ(Slot(), record) << "declarations after the end reuse the empty record";
  EXPECT_EQ(Record().submodels.size(), 1u);
}

// A system record used for three runs (a daemon host may run one loaded
// model several times): the end of every run, not only of the first,
// empties the record, so each run's record holds only its own declarations.
TEST_F(AssemblySystem, EachOfThreeRunsOfOneSystemHoldsOnlyItsOwnDeclarations) {
  void *record = nullptr;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    SetSolid("PLMDBOD0", run);
    SetPlanarPortWithIndex("PLMDBOD0", run, 3, 0.5, -1, 0.0, -1, 0.0);
    SetJunction("PLMPIV00", run, kRevolute);
    // The pointer of the first run is the yardstick for the later ones.
    if (run == 1) record = Slot();
    EXPECT_EQ(Slot(), record) << "the record stays in its slot";
    // Each run declares two nodes under a new instance number, so leftovers of run 1 would make
    // this 4 in run 2.
    ASSERT_EQ(Record().submodels.size(), 2u);
    EXPECT_EQ(Record().submodels[0]->instance, run);
    EXPECT_EQ(Record().submodels[0]->ports.size(), 1u);
    EXPECT_EQ(Record().submodels[1]->instance, run);
    TvkCallAtEnd(0);
    EXPECT_TRUE(Record().submodels.empty());
  }
}

TEST_F(AssemblySystem, NodesAreFoundByInstanceAndName) {
  SetSolid("PLMDBOD0", 1);
  SetSolid("PLMDBOD0", 2);
  SetJunction("PLMPIV00", 1, kTranslational);
  SetSolid("PLMDBOD0", 1);  // found, not added again
  // Four declarations give three nodes, because the last one repeats the first.
  EXPECT_EQ(Record().submodels.size(), 3u);
  EXPECT_EQ(FindSubmodel("PLMDBOD0", 2), Record().submodels[1].get());
  EXPECT_EQ(FindSubmodel("PLMPIV00", 1)->junctionType, kTranslational);
  EXPECT_EQ(FindSubmodel("PLMDBOD0", 3), nullptr);
  // The whole name has to match; a leading part of it finds nothing.
  EXPECT_EQ(FindSubmodel("PLMDBOD", 1), nullptr);
}

TEST_F(AssemblySystem, GroundOverAJunctionBecomesASolidNumberedZero) {
  SetJunction("PLMEMB01", 1, kRevolute);
  SetGround("PLMEMB01", 1);
  const PLMSubmodel &node = *FindSubmodel("PLMEMB01", 1);
  EXPECT_EQ(node.kind, kSolid);
  EXPECT_EQ(node.bodyNumber, 0);
  // The existing node is converted in place, so no second node appears under the same name and
  // instance.
  EXPECT_EQ(Record().submodels.size(), 1u);
}

TEST_F(AssemblySystem, SettersOfAnUndeclaredNodeDoNothing) {
  double x = 0, y = 0, angle = 0, vx = 0, vy = 0, omega = 0;
  SetSolidCOG("PLMDBOD0", 1, &x, &y, &angle, &vx, &vy, &omega);
  SetSolidStateIndexes("PLMDBOD0", 1, 0, 1, 2, 3, 4, 5);
  SetSolidResIndexes("PLMDBOD0", 1, 0, 1, 2, 3);
  SetPlanarPortWithIndex("PLMDBOD0", 1, 7, 0.0, -1, 0.0, -1, 0.0);
  SetSolidLocalFrame("PLMDBOD0", 1, 1.0, 2.0);
  EXPECT_TRUE(Record().submodels.empty());
  // Declaring the node afterwards shows that the earlier calls were dropped, not kept for later.
  SetSolid("PLMDBOD0", 1);
  EXPECT_EQ(FindSubmodel("PLMDBOD0", 1)->x, nullptr);
  EXPECT_TRUE(FindSubmodel("PLMDBOD0", 1)->ports.empty());
}

TEST_F(AssemblySystem, BodyDeclarationFillsTheNode) {
  double *v = system_->variables;
  SetSolid("PLMDBOD0", 4);
  SetSolidCOG("PLMDBOD0", 4, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  SetSolidStateIndexes("PLMDBOD0", 4, 10, 11, 12, 13, 14, 15);
  SetSolidDepth("PLMDBOD0", 4, &v[6]);
  SetSolidLocalFrame("PLMDBOD0", 4, 0.5, -0.5);
  // After the link index come three pairs of a value and an index, offset by one: x 0.1 with index
  // 7, y 0.2 with index 8, then the angle 0.3 with no index of its own.
  SetPlanarPortWithIndex("PLMDBOD0", 4, 9, 0.1, 7, 0.2, 8, 0.3);
  // The third index, 6, is the depth result. Ports copy it when they are added, so the port above
  // keeps -1 and the one below gets 6.
  SetSolidResIndexes("PLMDBOD0", 4, 0, 1, 6, 2);
  // This form takes the address of the link variable and stores its offset in the system's
  // variables: &v[8] becomes 8.
  SetPlanarPort("PLMDBOD0", 4, &v[8], 1.0, -1, 2.0, -1, 3.0);
  const PLMSubmodel &node = *FindSubmodel("PLMDBOD0", 4);
  EXPECT_EQ(node.x, &v[0]);
  EXPECT_EQ(node.angularVelocity, &v[5]);
  EXPECT_EQ(node.depth, &v[6]);
  EXPECT_EQ(node.stateIndexes[2], 12);
  EXPECT_EQ(node.frameX, 0.5);
  EXPECT_EQ(node.frameY, -0.5);
  ASSERT_EQ(node.ports.size(), 2u);
  const PLMPort &first = *node.ports[0];
  EXPECT_EQ(first.linkIndex, 9);
  EXPECT_EQ(first.x, 0.1);
  EXPECT_EQ(first.secondIndex, 7);
  EXPECT_EQ(first.y, 0.2);
  EXPECT_EQ(first.thirdIndex, 8);
  EXPECT_EQ(first.angle, 0.3);
  EXPECT_EQ(first.fourthIndex, -1) << "declared before the depth result index was set";
  // Without jack data the port's jack value starts as its x.
  EXPECT_EQ(first.jack, 0.1);
  EXPECT_EQ(first.owner, &node);
  EXPECT_EQ(first.linked, nullptr);
  const PLMPort &second = *node.ports[1];
  EXPECT_EQ(second.linkIndex, 8) << "the variable index of the link variable";
  EXPECT_EQ(second.fourthIndex, 6);
  // Ports are numbered from 1 in the order of declaration, while the vector counts from 0.
  EXPECT_EQ(second.number, 2);
}

TEST_F(AssemblySystem, SensorsGetOnePortPerGivenVariable) {
  double *v = system_->variables;
  // A null pointer gives no port, so a sensor without variables is still a valid node.
  SetSensor("PLMSENSOR", 1, nullptr, nullptr);
  EXPECT_EQ(FindSubmodel("PLMSENSOR", 1)->kind, kSensor);
  EXPECT_TRUE(FindSubmodel("PLMSENSOR", 1)->ports.empty());
  SetSensor("PLMSENSOR", 2, &v[7], &v[3]);
  const PLMSubmodel &sensor = *FindSubmodel("PLMSENSOR", 2);
  ASSERT_EQ(sensor.ports.size(), 2u);
  // The ports follow the order of the arguments, not that of the variables: 7 comes before 3.
  EXPECT_EQ(sensor.ports[0]->linkIndex, 7);
  EXPECT_EQ(sensor.ports[1]->linkIndex, 3);
}

TEST_F(AssemblySystem, JackAndContactDataOnlyForTheirJunctionTypes) {
  SetJunction("JACK", 1, kJack);
  SetPlanarPortWithIndex("JACK", 1, 1, 0, -1, 0, -1, 0);
  SetPlanarPortWithIndex("JACK", 1, 2, 0, -1, 0, -1, 0);
  // The first two values go to the first and second port and the third to the node, so both ports
  // are declared beforehand.
  SetJackInfo("JACK", 1, 0.3, 0.4, 0.5);
  const PLMSubmodel &jack = *FindSubmodel("JACK", 1);
  EXPECT_EQ(jack.jack, 0.5);
  EXPECT_EQ(jack.ports[0]->jack, 0.3);
  EXPECT_EQ(jack.ports[1]->jack, 0.4);
  // The node is a jack, so the contact values are ignored and its contact data stays zero.
  SetContactInfo("JACK", 1, 1, 2, 3, 4, 5);
  EXPECT_EQ(jack.contact[0], 0);

  SetJunction("CONTACT", 1, kContact);
  SetContactInfo("CONTACT", 1, 1, 2, 3, 4, 5);
  // The reverse case: jack data given to a contact junction leaves its jack value at zero.
  SetJackInfo("CONTACT", 1, 0.3, 0.4, 0.5);
  const PLMSubmodel &contact = *FindSubmodel("CONTACT", 1);
  EXPECT_EQ(contact.contact[4], 5);
  EXPECT_EQ(contact.contact[2], 3);
  EXPECT_EQ(contact.jack, 0.0);
}

TEST_F(AssemblySystem, ContourFileOfTwoPointsOrFewerIsReported) {
  SetSolid("PLMDBOD0", 2);
  // Two points are the largest count still refused; the comment line does not count as a point.
  WriteFile("short.tab", "# Table format: 1D\n0 0\n1 1\n");
  SetSolidContour("PLMDBOD0", 2, Path("short.tab").c_str());
  EXPECT_EQ(Err(), "\nThe contour file for PLMDBOD0 instance 2 must contain more than 2 points.\n");
  ClearCaptured();
  WriteFile("square.tab", "# Table format: 1D\n0 0\n1 0\n1 1\n0 1\n");
  SetSolidContour("PLMDBOD0", 2, Path("square.tab").c_str());
  EXPECT_EQ(Err(), "");
  const PLMSubmodel &node = *FindSubmodel("PLMDBOD0", 2);
  // The columns are split into x and y in file order, and the outline is not closed: four points
  // stay four.
  EXPECT_EQ(node.contourX, (std::vector<double>{0, 1, 1, 0}));
  EXPECT_EQ(node.contourY, (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(AssemblySystem, NamesLongerThanTheNodeHoldsAreRefused) {
  const std::string fits(kMaxSubmodelName, 'A');
  // A name of exactly kMaxSubmodelName characters, 255, is accepted and stored whole; one more
  // ends the run with code 1.
  EXPECT_EQ(ExitCodeOf([&] { SetSolid(fits.c_str(), 1); }), -1);
  EXPECT_EQ(FindSubmodel(fits.c_str(), 1)->name, fits);
  const std::string tooLong(kMaxSubmodelName + 1, 'B');
  EXPECT_EQ(ExitCodeOf([&] { SetJunction(tooLong.c_str(), 2, 0); }), 1);
  EXPECT_NE(Err().find("is longer than 255 characters"), std::string::npos) << Err();
  // Only the accepted node exists, so the refused name left nothing behind.
  EXPECT_EQ(Record().submodels.size(), 1u);
}

}  // namespace
