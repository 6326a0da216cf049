// A model library built with the template of the other kind: implicit
// generated code (residual functions only) linked with the explicit
// template. Its initialisation fails with a line that names the cause,
// instead of calling a derivative function the code does not have.
#include "tests/template/model_harness.h"
#include "template/model_descriptor.h"

namespace tmpltest {
namespace {

class KindMismatch : public ModelTest {
 protected:
  KindMismatch() : ModelTest("slopedae") {}
};

TEST_F(KindMismatch, ImplicitCodeWithTheExplicitTemplateFailsItsInitialisation) {
  ASSERT_EQ(tvkModelDescriptor.derivative, nullptr);
  ASSERT_NE(tvkModelDescriptor.residual, nullptr);
  SetUpModel();
  EXPECT_NE(Init(), 0);
  EXPECT_NE(host_.Err().find("has no derivative functions"), std::string::npos)
      << host_.Out() << host_.Err();
  EXPECT_NE(host_.Err().find("Build it with KIND implicit."), std::string::npos)
      << host_.Out() << host_.Err();
}

}  // namespace
}  // namespace tmpltest
