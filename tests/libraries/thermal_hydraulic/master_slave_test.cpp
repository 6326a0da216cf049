// The master/slave fluid data file. The writer works once per process, so
// every test that writes runs in a child process of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/named_pipe.h"
#include "tests/common/planted_link.h"
#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

using thtest::FirstLine;

class MasterSlave : public FluidTest {
 protected:
  // Runs the body in a child process; its test failures make it exit 1.
  void InChild(const std::function<void()> &body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        body();
      } catch (const tvk::FatalExit &e) {
        std::fprintf(stderr, "unexpected end of the run with code %d\n%s", e.code, Err().c_str());
        code = 2;
      }
      std::fflush(stdout);
      _exit(::testing::Test::HasFailure() ? 1 : code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // A new system record for the slave, with the same file names.
  void NewSystem(const char *extension = nullptr) {
    MakeSystem(2, 4, 2);
    ValidateRuntype(8);
    ConstructFileNames(system_, Base().c_str(), extension);
    ClearCaptured();
  }
  std::string Base() const { return dir_ + "/master"; }

  // The fluids of a master: data-defined ones of every kind, and two
  // defined by hooks.
  void RegisterMasterFluids() {
    ConstructFileNames(system_, Base().c_str(), nullptr);
    int one = 1, two = 2, three = 3;
    // 1: gas and vapour with dynamics, texts for viscosity and conductivity.
    thtest::RegisterSynthetic(1, 20.0, 2);
    int aeropt = 3, dyn = 2, kinematic = 2;
    double tau = 0.002, tau2 = 0.3, pref = 101300, tref = 20, href = 1234, sref = 5;
    ASSERT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau2, &one), 0);
    ASSERT_EQ(tfsetdynaeradiss_(&dyn, "(xueq - xu) * p", "(xueq - xu) / psat", &one), 0);
    ASSERT_EQ(registerViscosityAsFilenameOrExpression_(&kinematic, "46 - T / 10", &one), 0);
    ASSERT_EQ(registerThermalConductivityAsFilenameOrExpression_("0.13 + P / 1e5", &one), 0);
    setReferenceState_(&pref, &tref, &href, &sref, &one);
    compute_enthalpy_offset_for_liquid_(&one);
    compute_entropy_offset_for_liquid_(&one);
    tf_set_name_(Fluid(1), "$HOME/not a path");
    // 2: Bode type with a DIN viscosity.
    thtest::RegisterSynthetic(2, 20.0, 0);
    thtest::BodeSet bode = thtest::BodeLaw2(1);
    int cporcs = 1, visctype = 1, viscdata = 0, lamdata = 0, bdftype = 2;
    ASSERT_EQ(RegisterThFluidBdProp_(&two, "bode", bode.point, bode.law, bode.cp, &cporcs,
                                     &visctype, &viscdata, "", &lamdata, "", &bdftype),
              0);
    double T1 = 40, nu1 = 46e-6, T2 = 100, nu2 = 6.8e-6, c = 0.7;
    ASSERT_EQ(initializeDINViscosity_(&T1, &nu1, &T2, &nu2, &c, &two), 0);
    // 3: vapour pressures following the temperature.
    thtest::RegisterSynthetic(3, 20.0, 3);
    const std::string high = FirstLine(thtest::DataFile("water_pvaph.expr"));
    const std::string low = thtest::DataFile("water_pvapl.data");
    ASSERT_EQ(thh_set_pvap_laws_(high.c_str(), low.c_str(), &three), 0);
    // 5: user-defined fluid functions without hooks; 6: hooks of (p, T).
    tfsetuserd_(5);
    double bounds[4] = {1e5, 1e7, 0.0, 100.0};
    int five = 5;
    registerBoundaries_(bounds, &five);
    thhpuserd2_(
        6, [](double *, double *, int *, int *) { return 900.0; }, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr);
  }
};

// Property values of a fluid at a few states.
std::vector<double> Values(int fi) {
  std::vector<double> values;
  for (double p : {2e5, 3e6, 2.5e7})
    for (double T : {15.0, 45.0}) {
      for (auto law : {tfrhopti_, tfhpti_, tfspti_, tfmupti_, tflampti_, tfcppti_, tfbmpti_}) {
        double pp = p, TT = T;
        values.push_back(law(&pp, &TT, &fi));
      }
    }
  return values;
}

TEST_F(MasterSlave, TheSlaveRebuildsTheMastersFluids) {
  InChild([&] {
    RegisterMasterFluids();
    // A snapshot of the master's records and property values.
    std::vector<th_fluid> master;
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<double>> values;
    for (int fi : {1, 2, 3, 5}) {
      master.push_back(*Fluid(fi));
      const th_fluid *f = Fluid(fi);
      texts.push_back({f->visc_str ? f->visc_str : "", f->lam_str ? f->lam_str : "",
                       f->pvaph2T_str ? f->pvaph2T_str : "", f->pvapl2T_str ? f->pvapl2T_str : "",
                       f->dynaera_str ? f->dynaera_str : "", f->dyndiss_str ? f->dyndiss_str : ""});
      values.push_back(fi == 5 ? std::vector<double>{} : Values(fi));
    }
    masterwritethhdp();
    EXPECT_NE(Err().find("The Thermal-Hydraulic fluid 6 uses user-defined functions.\nThis "
                         "property CANNOT be transferred to a slave automatically.\nIf you want "
                         "to use these fluid properties, copy/paste it from\nthe master to the "
                         "slave.\n"),
              std::string::npos);
    const std::string file = Base() + ".thhdp";
    // A second call in the same process writes nothing.
    ASSERT_EQ(std::rename(file.c_str(), (file + ".first").c_str()), 0);
    masterwritethhdp();
    EXPECT_FALSE(std::ifstream(file).good());
    ASSERT_EQ(std::rename((file + ".first").c_str(), file.c_str()), 0);

    NewSystem();
    slavereadthhdp(Base().c_str(), 0, nullptr);
    EXPECT_EQ(get_thh_props()->count, 5);
    EXPECT_EQ(Fluid(4)->defined, 0);
    EXPECT_EQ(Fluid(6), nullptr);
    int k = 0;
    for (int fi : {1, 2, 3, 5}) {
      SCOPED_TRACE("fluid " + std::to_string(fi));
      const th_fluid &m = master[size_t(k)];
      const th_fluid *s = Fluid(fi);
      EXPECT_STREQ(s->name, m.name);
      // 15 significant digits; the vapour pressures of laws of temperature
      // are those of the last evaluation, so only their laws are compared.
      auto same = [&](const char *name, double a, double b) {
        if (m.scavtype == 3 && (std::string(name) == "pvaph" || std::string(name) == "pvapl"))
          return true;
        return a == b || std::fabs(a - b) <= 5e-15 * std::fabs(b);
      };
#define SAME_DOUBLE(field) \
  EXPECT_TRUE(same(#field, s->field, m.field)) << #field << " " << s->field << " " << m.field;
      TH_FLUID_DOUBLE_FIELDS(SAME_DOUBLE)
      SAME_DOUBLE(hoffset)
      SAME_DOUBLE(soffset)
      SAME_DOUBLE(dina)
      SAME_DOUBLE(dinb)
      SAME_DOUBLE(dinc)
      SAME_DOUBLE(solubility)
#undef SAME_DOUBLE
      EXPECT_EQ(s->p0, s->p0eos);
      EXPECT_EQ(s->t0, s->t0eos);
      for (int32_t th_fluid::*field :
           {&th_fluid::is_userd, &th_fluid::scavtype, &th_fluid::thh_mode, &th_fluid::inittemp,
            &th_fluid::aeropt, &th_fluid::solubility_opt, &th_fluid::dyn_opt, &th_fluid::bdftype,
            &th_fluid::cporcs, &th_fluid::visctype, &th_fluid::viscdata, &th_fluid::lamdata})
        EXPECT_EQ(s->*field, m.*field);
      const std::vector<std::string> &t = texts[size_t(k)];
      EXPECT_EQ(s->visc_str ? s->visc_str : "", t[0]);
      EXPECT_EQ(s->lam_str ? s->lam_str : "", t[1]);
      EXPECT_EQ(s->pvaph2T_str ? s->pvaph2T_str : "", t[2]);
      EXPECT_EQ(s->pvapl2T_str ? s->pvapl2T_str : "", t[3]);
      EXPECT_EQ(s->dynaera_str ? s->dynaera_str : "", t[4]);
      EXPECT_EQ(s->dyndiss_str ? s->dyndiss_str : "", t[5]);
      if (fi != 5) {
        const std::vector<double> now = Values(fi);
        for (size_t i = 0; i < now.size(); ++i)
          EXPECT_NEAR(now[i], values[size_t(k)][i], 1e-12 * std::fabs(values[size_t(k)][i]))
              << "value " << i;
        // The slave builds the fluid's splines.
        if (s->aeropt == 1) {
          EXPECT_GE(s->gamma_ind, 0);
        }
        EXPECT_GE(s->isentropic_temp_ind, 0);
      }
      ++k;
    }
  });
}

TEST_F(MasterSlave, BatchNamesAndAMasterWithoutDataFluids) {
  InChild([&] {
    ConstructFileNames(system_, Base().c_str(), "3");
    thhpuserd2_(
        1, [](double *, double *, int *, int *) { return 900.0; }, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr);
    masterwritethhdp();
    const std::string file = Base() + ".thhdp.3";
    std::ifstream in(file);
    std::string header, count;
    std::getline(in, header);
    std::getline(in, count);
    EXPECT_EQ(header, "# Number of THH general properties.");
    EXPECT_EQ(count, "0");
    NewSystem("3");
    slavereadthhdp(Base().c_str(), 1, "3");
    EXPECT_EQ(get_thh_props()->count, 0);
  });
}

TEST_F(MasterSlave, AMasterWithAnIndexBeyondTheSlavesLimitIsRefused) {
  InChild([&] {
    ConstructFileNames(system_, Base().c_str(), nullptr);
    thtest::RegisterSynthetic(101);
    EXPECT_EQ(ExitCodeOf([] { masterwritethhdp(); }), 1);
    EXPECT_NE(Err().find("The Thermal-Hydraulic fluid 101 cannot be handed to a slave"),
              std::string::npos);
    EXPECT_FALSE(std::ifstream(Base() + ".thhdp").good());
  });
}

TEST_F(MasterSlave, ASlaveReadsWaterWithExponentialVapourPressureLaws) {
  // Building the fluid's isentropic-temperature table samples the laws only
  // inside the temperatures it searches: the slave does not end the run, and
  // its table holds the isentropic temperature.
  InChild([&] {
    ConstructFileNames(system_, Base().c_str(), nullptr);
    int one = 1;
    ASSERT_TRUE(thtest::RegisterWater(3));
    ASSERT_EQ(thh_set_pvap_laws_("0.0061 * exp(0.0625 * T)", "0.003 * exp(0.0625 * T)", &one), 0);
    masterwritethhdp();
    NewSystem();
    slavereadthhdp(Base().c_str(), 0, nullptr);
    ASSERT_GE(Fluid(1)->isentropic_temp_ind, 0);
    EXPECT_GE(Fluid(1)->gamma_ind, 0);
    auto entropy = [&](double p, double T) {
      thh_node node;
      tfnodepti_(&node, &p, &T, &one);
      return tfsnode_(&node);
    };
    for (const auto &[pEnd, pStart, T] :
         {std::array<double, 3>{3e7, 1e6, 40.0}, {2e6, 4.5e7, 70.0}, {1e6, 3e5, 20.0}}) {
      double end = pEnd, start = pStart, t = T;
      const double Tend = tftspti_(&end, &start, &t, &one);
      const double target = entropy(pStart, T);
      EXPECT_LE((entropy(pEnd, Tend - 0.1) - target) * (entropy(pEnd, Tend + 0.1) - target), 0.0)
          << pEnd << " " << pStart << " " << T << ": " << Tend;
    }
  });
}

TEST_F(MasterSlave, ANamedPipeAsTheFileIsRefusedWithoutWaitingAndALinkIsNotFollowed) {
  const std::string file = Base() + ".thhdp";
  // The slave: a pipe exists, so it is no missing file; it is not read.
  {
    tvktest::NamedPipe pipe(file);
    ASSERT_TRUE(pipe.made());
    EXPECT_TRUE(pipe.ReturnsWithoutWriter(
        [&] { EXPECT_EQ(ExitCodeOf([&] { slavereadthhdp(Base().c_str(), 0, nullptr); }), 1); }));
    EXPECT_EQ(Err(), "\nFile '" + file + "' is not a regular file: it is not read.\n" +
                         "Unable to open file " + file + " for reading.\n");
    EXPECT_EQ(get_thh_props()->count, 0);
  }
  // The master: refused, and the file is still to be written once the pipe
  // has gone.
  InChild([&] {
    ConstructFileNames(system_, Base().c_str(), nullptr);
    thtest::RegisterSynthetic(1);
    ClearCaptured();
    {
      tvktest::NamedPipe pipe(file);
      ASSERT_TRUE(pipe.made());
      EXPECT_TRUE(
          pipe.ReturnsWithoutReader([&] { EXPECT_EQ(ExitCodeOf([] { masterwritethhdp(); }), 1); }));
      EXPECT_EQ(Err(), "\nFile '" + file + "' is not a regular file: it is not written.\n" +
                           "Unable to open file " + file + " for writing.\n");
    }
    // Nor is a symbolic link followed: nothing is written where it points,
    // nor made there.
    for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
      tvktest::PlantedLink link(file, kind);
      SCOPED_TRACE(link.label());
      ASSERT_TRUE(link.made());
      ClearCaptured();
      EXPECT_EQ(ExitCodeOf([] { masterwritethhdp(); }), 1);
      EXPECT_EQ(Err(), "\nFile '" + file + "' is not a regular file: it is not written.\n" +
                           "Unable to open file " + file + " for writing.\n");
      EXPECT_TRUE(link.Untouched());
    }
    masterwritethhdp();
    EXPECT_EQ(FirstLine(file), "# Number of THH general properties.");
  });
}

TEST_F(MasterSlave, SlaveEdgeCases) {
  // Too late: a fluid exists already (even without a file).
  thtest::RegisterSynthetic(1);
  EXPECT_EQ(ExitCodeOf([&] { slavereadthhdp(Base().c_str(), 0, nullptr); }), 1);
  EXPECT_NE(Err().find("Slave is trying to install THH fluid properties too late.\n"),
            std::string::npos);
  EXPECT_NE(Out().find("Slave is trying to install THH fluid properties too late.\n"),
            std::string::npos);
  // No file: nothing to install.
  NewSystem();
  slavereadthhdp(Base().c_str(), 0, nullptr);
  EXPECT_NE(Out().find("File " + Base() +
                       ".thhdp does not exist.\nAssuming there are no THH "
                       "fluid properties.\n"),
            std::string::npos);
  // An empty file, and a count out of range.
  struct Case {
    const char *content, *message;
  } cases[] = {{"", "is empty."},
               {"# Number of THH general properties.\n101\n", "Invalid data in file"},
               {"# Number of THH general properties.\n1\n# THH fluid index 0.\n0\n",
                "Invalid data in file"}};
  for (const Case &c : cases) {
    NewSystem();
    WriteFile("master.thhdp", c.content);
    EXPECT_EQ(ExitCodeOf([&] { slavereadthhdp(Base().c_str(), 0, nullptr); }), 1) << c.content;
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
}

}  // namespace
