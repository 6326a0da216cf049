// Included by a benchmark model file inside the model's namespace, after the
// model's tables and generated code: describes the model to the benchmark.
// (No include guard: once per model namespace.)

// A new system record made the model's own, as the model template's
// initialisation does it: parameters from the model's data file, every
// submodel's initialisation, the locked states and the two assembly passes.
inline void PrepareModel(GlobalSystem *system, const char *base, const std::vector<int> &locked) {
  SetGlobalSystem(system);
  ModelData &data = modelData;
  data.variables = system->variables;
  data.numVariables = system->numVariables;
  data.states = system->states;
  data.numStates = system->numUnknowns;
  ConstructFileNames(system, base, nullptr);
  SetGlobalSystemFixed(system, kNumFixed, FIXED);
  system->firstCall = 1;
  Input(system, system->states);
  Initialize(system, system->states);
  if (!locked.empty()) SetUpLockedStatesFromMemory(system, int(locked.size()), locked.data());
  if (IsAssemblyNecessary_()) {
    std::vector<double> residuals(static_cast<size_t>(kNumUnknowns));
    for (int level : {1, 2}) {
      system->constructionLevel = level;
      int flag = 0;
      res(system, 0.0, system->states, system->derivatives, residuals.data(), &flag);
      system->firstCall = 1;
    }
    system->constructionLevel = 0;
  }
}

inline ::planarbench::BenchModel Describe(const std::string &base, std::vector<int> locked) {
  ::planarbench::BenchModel m;
  m.name = base.substr(base.rfind('/') + 1);
  m.nstates = kNumStates;
  m.n = kNumUnknowns;
  m.nvars = kNumVariables;
  m.isConstraint.assign(is_constraint, is_constraint + kNumUnknowns);
  m.residual = res;
  m.column = Jres;
  m.prepare = [base, locked](GlobalSystem *system) { PrepareModel(system, base.c_str(), locked); };
  return m;
}
