// A model library built with the template of the other kind: implicit
// generated code (residual functions only) linked with the explicit
// template. Its initialisation, for the variable-step and for the
// fixed-step methods, fails with a line that names the cause, instead of
// calling a derivative function the code does not have.
#include "tests/template/model_harness.h"
#include "template/model_descriptor.h"
#include "template/model_exports.h"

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

TEST_F(KindMismatch, ImplicitCodeWithTheExplicitTemplateFailsItsFixedStepSetUp) {
  SetUpModel();
  EXPECT_NE(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 1, 2, 0.01, 0.1), 0);
  EXPECT_NE(host_.Err().find("TVKSetUpFixedStepSolver2> The generated code of the model has no "
                             "derivative functions"),
            std::string::npos)
      << host_.Out() << host_.Err();
}

}  // namespace
}  // namespace tmpltest
