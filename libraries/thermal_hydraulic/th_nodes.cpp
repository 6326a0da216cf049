// Fluid nodes: the node table in the slot "THH_Nodes", registration and
// per-step binding, temporary nodes, the node cache, queries, and the
// temperature of fluids whose temperature is computed.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_splines.h"
#include "libraries/thermal_hydraulic/th_user.h"

namespace {

// Keeps a growable array of fluid nodes for the current system and holds each node's bindings,
// temperature and cached properties in step with the submodel variables it points to. Registration
// appends a node, binds it and hands back its index as a double. The per-step calls turn that
// double into a node again through NodeOfId, rebind its pointers and run tfcheckcompfp_, which
// recomputes the properties when the state no longer matches the cache keys. Appending can move
// the array, so an id stays valid while a node pointer holds only until the next creation.
struct NodeTable {
  // Resized with realloc and released with free, so it must stay a block of the C allocator.
  thh_node *nodes;
  int count;
};

tvk::PropertySlot nodesSlot{"THH_Nodes", "InitGlobalThhNodesIfNecessary"};

// NodeOfId and tfcheckfluidpointers handle a null result; GetThhNode and tfcreatethhnode_
// dereference it directly and need InitGlobalThhNodesIfNecessary to have run first.
NodeTable *Table() { return tvk::FindRecord<NodeTable>(nodesSlot); }

// The key of an empty cache: every state differs from it.
void ResetKey(thh_node *n) {
  // A temperature of -1000 degC lies below absolute zero and the fractions are below their range.
  // One differing key is enough for tfcheckcompfp_ to recompute.
  n->p_key = -1.0;
  n->t_key = -1000.0;
  n->xg_key = -1.0;
  n->xu_key = -1.0;
}

// tfmanagetemps_ resets the keys alone; the flags then keep their values until tfcheckcompfp_ next
// runs on the node.
void EmptyCache(thh_node *n) {
  ResetKey(n);
  n->rho_ok = n->rholiq_ok = n->rhogas_ok = n->rhovap_ok = 0;
  n->h_ok = n->mu_ok = n->nu_ok = n->theta_ok = 0;
}

// strncpy writes no terminator when the source fills the length, so the last byte is set by hand:
// a name of 70 characters keeps its first 63. A null name becomes empty.
void CopyName(thh_node *n, const char *name) {
  std::strncpy(n->name, name ? name : "", THH_NODE_NAME_LENGTH);
  n->name[THH_NODE_NAME_LENGTH] = '\0';
}

// An exact comparison without tolerance. A NaN on either side counts as different, so such a state
// is recomputed at each check.
bool Differs(double a, double b) { return !(a == b); }

// Severity only rises: a warning (1) survives a later 0 and is replaced by an error (2).
void RaiseStatus(int *status, int value) {
  if (*status < value) *status = value;
}

// The temperature of a fluid whose temperature is computed, from the base
// state (p0, T0): mode 2 isentropic, 3 and 5 constant, 4 a linear-quadratic
// law of the pressure; nothing for the other modes.
bool ComputedTemperature(const th_fluid *f, int fi, double p, double p0, double T0, double *T) {
  switch (f->thh_mode) {
    case 2: {
      // tftspti_ takes non-const pointers, so it gets local copies and cannot alter the caller's
      // values.
      double end = p, start = p0, startT = T0;
      int index = fi;
      *T = tftspti_(&end, &start, &startT, &index);
      return true;
    }
    case 3:
    case 5:
      *T = T0;
      return true;
    case 4: {
      // This law measures from the fluid's own pref and ignores p0. With p 1e7 Pa above pref, the
      // terms are 1.41 and -0.0198, so T is T0 + 1.3902.
      const double d = p - f->pref;
      *T = T0 + 1.41e-7 * d + (-1.98e-16 * d) * d;
      return true;
    }
    default:
      return false;
  }
}

const int kEnable = 1;
const int kDisable = 0;

}  // namespace

namespace tvk::th {

thh_node *NodeOfId(const double *id, const char *caller) {
  NodeTable *table = Table();
  const double value = *id;
  // Finiteness is tested first because a NaN would pass both range comparisons. The fraction is
  // cut off later: with 3 nodes, 2.7 is accepted and selects node 2.
  if (!table || !std::isfinite(value) || value < 0.0 || value >= double(table->count)) {
    tvkfprintf(stderr,
               "\n%s: %g is not the id of a thermal-hydraulic fluid node (%d nodes exist).\n",
               caller, value, table ? table->count : 0);
    // The code below relies on TvkExit not returning, since table may be null here.
    TvkExit(1);
  }
  thh_node *node = &table->nodes[int(value)];
  if (node->incomplete) {
    tvkfprintf(stderr,
               "\n%s: the fluid node %d was not completely registered (its registration "
               "reported an error) and cannot be evaluated.\n",
               caller, int(value));
    if (node->name[0]) tvkfprintf(stderr, "Error in %s instance %d\n", node->name, node->instance);
    TvkExit(1);
  }
  return node;
}

}  // namespace tvk::th

using tvk::th::NodeOfId;

extern "C" {

// Entry points that add a node call this first, because tfcreatethhnode_ does not create the table
// itself.
void InitGlobalThhNodesIfNecessary(void) {
  tvk::FindOrCreateRunRecord<NodeTable>(
      tvk::SlotCell(nodesSlot, GetGlobalSystem()),
      [] { return tvk::ZeroedRecord<NodeTable>(nodesSlot.allocWhere); }, tffreethhnodes);
}

void tffreethhnodes(int, void *slot) {
  void **cell = static_cast<void **>(slot);
  auto *table = static_cast<NodeTable *>(*cell);
  if (!table) return;
  // The destructor frees the memory on every way out of the function, even if a user callback
  // throws. Clearing the cell makes a second call stop at the null test above.
  struct Release {
    void **cell;
    NodeTable *table;
    ~Release() {
      std::free(table->nodes);
      std::free(table);
      *cell = nullptr;
    }
  } release{cell, table};
  for (int i = 0; i < table->count; ++i) {
    thh_node *node = &table->nodes[i];
    // A zero userptr means there is no user data to release. The callbacks run while the array
    // still exists, since each receives a node inside it.
    if (!node->userptr) continue;
    const th_fluid *f = tfgetfluid_(&node->fi);
    if (f && f->userdnode_free) f->userdnode_free(node);
  }
}

// Checks neither the range nor completeness: the table must exist and id must lie in 0..count-1.
thh_node *GetThhNode(int id) { return &Table()->nodes[id]; }

// Appends one zeroed node whose id is the old count: with 3 nodes present, room for 4 is requested
// and the new id is 3.
void tfcreatethhnode_(thh_node **node, int *id) {
  NodeTable *table = Table();
  // Which gas-fraction pointers point into the node's own storage: those
  // follow the node when the table moves; pointers to submodel variables
  // are left alone.
  std::vector<unsigned char> ownsXg(size_t(table->count)), ownsXu(size_t(table->count));
  for (int i = 0; i < table->count; ++i) {
    thh_node *n = &table->nodes[i];
    // This has to be recorded before realloc, because afterwards the old addresses can no longer
    // be compared with the nodes.
    ownsXg[size_t(i)] = n->xg == &n->xg_own;
    ownsXu[size_t(i)] = n->xu == &n->xu_own;
  }
  void *grown = std::realloc(table->nodes, sizeof(thh_node) * size_t(table->count + 1));
  if (!grown) MemoryError("tfcreatethhnode");
  table->nodes = static_cast<thh_node *>(grown);
  for (int i = 0; i < table->count; ++i) {
    thh_node *n = &table->nodes[i];
    if (ownsXg[size_t(i)]) n->xg = &n->xg_own;
    if (ownsXu[size_t(i)]) n->xu = &n->xu_own;
  }
  thh_node *n = &table->nodes[table->count];
  // The memory gained through realloc has indeterminate contents.
  std::memset(n, 0, sizeof *n);
  n->isentropic_temp_ind = -1;
  n->xuinit = -1;
  n->created = 1;
  // Not evaluable until a registration or a fill has bound it.
  n->incomplete = 1;
  EmptyCache(n);
  *id = table->count;
  table->count += 1;
  *node = n;
}

// Fetches the fluid pointer of each node again from its index. Returns the node count, or -1 when
// no table exists.
int tfcheckfluidpointers(void) {
  NodeTable *table = Table();
  if (!table) return -1;
  for (int i = 0; i < table->count; ++i) {
    thh_node *n = &table->nodes[i];
    n->fluid = tfgetfluid_(&n->fi);
  }
  return table->count;
}

void tfregisternode2_(double *p, double *t, double *xg, double *xu, int *fi, int kind,
                      double *id_out, int *aeropt_expected, int *xuinit, int *status,
                      const char *name, int instance) {
  // An error left by an earlier registration stops this one before a node is created, so id_out
  // keeps its value.
  if (*status == 2) return;
  InitGlobalThhNodesIfNecessary();
  thh_node *n = nullptr;
  int id = 0;
  // The node and its id exist before the checks below. An early return therefore leaves an entry
  // marked incomplete, which NodeOfId refuses, and the ids of other nodes do not shift.
  tfcreatethhnode_(&n, &id);
  *id_out = id;
  thcheckfluid_(fi);
  n->fi = *fi;
  n->fluid = tfgetfluid_(fi);
  n->pinit = *p;
  n->tinit = *t;
  n->p = p;
  n->t = t;
  n->created = 0;
  n->kind = kind;
  CopyName(n, name);
  n->instance = instance;
  th_fluid *f = n->fluid;
  // -1 accepts any fluid. An expected 2 or 3 also accepts a fluid with aeropt 1, but an expected 1
  // does not accept one with aeropt 2.
  const int expected = *aeropt_expected;
  const bool consistent =
      expected == -1 || expected == f->aeropt || (expected >= 2 && f->aeropt == 1);
  if (!consistent) {
    if (!name || !name[0])
      tvkfprintf(stderr,
                 "Your fluid properties settings were not properly propagated.\nPlease recompile "
                 "your system.\n");
    else
      tvkfprintf(stderr,
                 "Your fluid properties settings were not properly propagated to submodel %s "
                 "instance %d.\n Please recompile your system.\n",
                 name, instance);
    TvkExit(1);
  }
  // Only these kinds set the error mode and the state enabling of the submodel's variables further
  // down.
  const bool ownsState = kind == 0 || kind == 3;
  switch (f->aeropt) {
    case 1:
      // The gas content comes from the fluid, so xg and xu of the caller are not used and both
      // pointers refer to the node's own storage.
      n->xg_own = f->xmair;
      n->xg = &n->xg_own;
      n->xu = &n->xu_own;
      n->xu_own = tfxueq_(n);
      break;
    case 2:
    case 3:
      // Written as a negated range test so that a NaN is rejected too. The messages use mg/kg,
      // where 1 kg/kg is 1e6.
      if (!(*xg >= 0.0 && *xg <= 1.0)) {
        tvkfprintf(stderr, "\nTotal gas mass fraction must be in range [0; 1e+6] mg/kg.\n");
        *status = 2;
        return;
      }
      n->xg = xg;
      // The total gas is the caller's variable, while the undissolved part is held in the node at
      // its equilibrium value.
      if (f->aeropt == 2) {
        n->xu = &n->xu_own;
        n->xu_own = tfxueq_(n);
        if (ownsState) EnforceErrorMode_(xg, 1);
        break;
      }
      n->xu = xu;
      // With xuinit 1 the caller's start value is replaced by the equilibrium value, but only when
      // initnec_ asks for initialization. With xuinit 2 it is kept and checked instead.
      if (*xuinit == 1 && initnec_()) *xu = tfxueq_(n);
      if (*xuinit == 2) {
        if (!(*xu >= 0.0 && *xu <= 1.0)) {
          tvkfprintf(stderr,
                     "\nInitial undissolved gas mass fraction must be in range [0; 1e+6] "
                     "mg/kg.\n");
          *status = 2;
          return;
        }
        if (*xu > *xg) {
          tvkfprintf(stderr,
                     "\nInitial undissolved gas mass fraction cannot be greater than total gas "
                     "mass fraction.\n");
          *status = 2;
          return;
        }
      }
      // Kept because tfexportnode_ tests it to decide whether to recompute xu for kind 1.
      n->xuinit = *xuinit;
      if (ownsState) {
        EnforceErrorMode_(xg, 1);
        EnforceErrorMode_(xu, 1);
      }
      break;
    default:
      tvkfprintf(stderr,
                 "tfregisternode2 has been called with an invalid value of aeropt\nthis should "
                 "not happen.");
      tvkfprintf(stderr, "\nFatal error in submodel %s instance %d.\n", name ? name : "", instance);
      tvkfprintf(stderr, "Terminating the program.\n");
      TvkExit(1);
  }
  // The test follows the expected aeropt, not that of the fluid, and only warns: registration goes
  // on with status 1.
  if ((expected == 2 || expected == 3) && tfgetxgas_(n) > 0.1) {
    tvkfprintf(stderr, "\nInitial total gas mass fraction is very high.\n");
    RaiseStatus(status, 1);
  }
  if ((ownsState && initnec_()) || kind == 1)
    RaiseStatus(status, tfcreate_isentropic_temp_node_(n));
  const int mode = tfgetmode_(fi);
  f = n->fluid;
  // In mode 1 the temperature remains a state variable. In modes 2 to 5 it is computed, so its
  // state is disabled, and it starts from ambt when inittemp is 1.
  if (mode == 1) {
    if (ownsState) tfenableState_(t);
  } else if (mode >= 2 && mode <= 5) {
    if (f->inittemp == 1) *t = f->ambt;
    if (ownsState) tfdisableState_(t);
  } else {
    *status = 2;
    return;
  }
  if ((ownsState && initnec_()) || kind == 1) tftisonode_(n);
  // Cleared only after the last early return, so a node that failed a check stays unusable by id.
  n->incomplete = 0;
  tfcheckcompfp_(n);
}

void tfregisternode2f_(double *p, double *t, double *xg, double *xu, int *fi, int *kind,
                       double *id_out, int *aeropt_expected, int *xuinit, int *status) {
  tfregisternode2_(p, t, xg, xu, fi, *kind, id_out, aeropt_expected, xuinit, status, "", 0);
}

// Gives null on calls where firstc_ is false, so the caller has to keep the first result. That
// pointer refers into the table and is subject to its moves.
thh_node *tfregisternode_(double *p, double *t, int *fi) {
  if (!firstc_()) return nullptr;
  InitGlobalThhNodesIfNecessary();
  thh_node *n = nullptr;
  int id = 0;
  tfcreatethhnode_(&n, &id);
  return tfnodepti_(n, p, t, fi);
}

// An id_in other than -1 names an existing node and is passed on. With -1, the first call creates
// a node and later calls find it through id_out, which must therefore keep its value between
// calls.
void tfnodeupdate_(double *p, double *t, int *fi, double *id_in, double *id_out) {
  thh_node *n = nullptr;
  if (*id_in != -1.0) {
    n = NodeOfId(id_in, "tfnodeupdate_");
    n->p = p;
    n->fluid = tfgetfluid_(&n->fi);
    *id_out = *id_in;
  } else if (firstc_()) {
    InitGlobalThhNodesIfNecessary();
    int id = 0;
    tfcreatethhnode_(&n, &id);
    *id_out = id;
    tfnodepti_(n, p, t, fi);
  } else {
    n = NodeOfId(id_out, "tfnodeupdate_");
    n->p = p;
    n->t = t;
    n->fluid = tfgetfluid_(&n->fi);
    // Nodes from tfnodepti_ hold xu themselves, so it has to follow the new state before the cache
    // check.
    if (n->kind == 2) n->xu_own = tfxueq_(n);
  }
  tfcheckcompfp_(n);
  if (n->fluid->userdnode_update) n->fluid->userdnode_update(p, t, fi, id_in, id_out);
}

double tfexportnode_(double *p, double *t, double *xg, double *xu, double *id) {
  thh_node *n = NodeOfId(id, "tfexportnode_");
  const bool ownsState = n->kind == 0 || n->kind == 3;
  // When no initialization took place, the first exported state becomes the base state of the
  // node.
  if (firstc_() && !initnec_() && ownsState) {
    n->pinit = *p;
    n->tinit = *t;
    tfcreate_isentropic_temp_node_(n);
  }
  n->p = p;
  n->t = t;
  n->fluid = tfgetfluid_(&n->fi);
  th_fluid *f = n->fluid;
  if (f->aeropt == 2 || f->aeropt == 3) n->xg = xg;
  if (f->aeropt == 3) {
    if (n->kind == 1 && n->xuinit == 1) *xu = tfxueq_(n);
    // The vapour data are refreshed for the current temperature before pvaph is compared with the
    // pressure.
    if (f->scavtype == 3) thh_reset_pvap_(t, &n->fi);
    if (*xg > *xu && f->pvaph > *p) {
      n->xu = xu;
      // phi moves part of the dissolved gas into xu: with xg 0.001, xu 0.0002 and phi 0.5, xu
      // becomes 0.0006.
      const double phi = tfphivap_(n);
      *xu = *xu + phi * (*xg - *xu);
    }
    n->xu = xu;
  }
  tftisonode_(n);
  tfcheckcompfp_(n);
  // Repeated because tftisonode_ may have changed the temperature since the first evaluation.
  if (!f->is_userd && f->aeropt == 3 && n->kind == 1 && n->xuinit == 1) *xu = tfxueq_(n);
  if (f->aeropt != 3) n->xu_own = tfxueq_(n);
  return *id;
}

// Besides the state, binds the derivative variables through which the tfnode_set_d* setters write.
// dxg is bound for aeropt 2 and 3, dxu for 3 only.
void tfsetnodeadd_(double *id, double *p, double *t, double *xg, double *xu, double *dp, double *dt,
                   double *dxg, double *dxu) {
  thh_node *n = NodeOfId(id, "tfsetnodeadd_");
  n->p = p;
  n->t = t;
  n->dp = dp;
  n->dt = dt;
  n->fluid = tfgetfluid_(&n->fi);
  const int aeropt = n->fluid->aeropt;
  if (aeropt == 2 || aeropt == 3) {
    n->xg = xg;
    n->dxg = dxg;
  }
  if (aeropt == 3) {
    n->xu = xu;
    n->dxu = dxu;
  }
  tfcheckcompfp_(n);
}

void tfcheckcompfp_(thh_node *n) {
  const th_fluid *f = n->fluid;
  // Nodes of user-defined fluids bypass the cache, so their keys and flags are left alone.
  if (f->is_userd) return;
  const double p = *n->p, T = *n->t;
  bool changed = false;
  switch (f->aeropt) {
    case 1:
      changed = Differs(p, n->p_key) || Differs(T, n->t_key);
      break;
    case 2:
      changed = Differs(p, n->p_key) || Differs(T, n->t_key) || Differs(*n->xg, n->xg_key);
      break;
    case 3:
      changed = Differs(p, n->p_key) || Differs(T, n->t_key) || Differs(*n->xg, n->xg_key) ||
                Differs(*n->xu, n->xu_key);
      break;
    default:
      return;
  }
  if (!changed) return;
  // All flags drop before the first law is called, so no value of the old state can pass as
  // current. Each rises again only once its value is stored.
  n->rho_ok = n->rholiq_ok = n->rhogas_ok = n->rhovap_ok = 0;
  n->h_ok = n->mu_ok = n->nu_ok = n->theta_ok = 0;
  n->rholiq = tfrholiqonlynode_(n);
  n->rholiq_ok = 1;
  n->rhogas = tfrhogas_(n);
  n->rhogas_ok = 1;
  n->rhovap = tfrhovap_(n);
  n->rhovap_ok = 1;
  n->theta = tftheta_(n);
  n->theta_ok = 1;
  n->rho = tfrhonode_(n);
  n->rho_ok = 1;
  n->h = tfhnode_(n);
  n->h_ok = 1;
  if (n->kind == 3) {
    n->mu = tfmunode_(n);
    n->mu_ok = 1;
    n->nu = tfnunode_(n);
    n->nu_ok = 1;
  }
  // The keys are written last, when the whole set is filled. A fraction that takes no part in the
  // comparison gets -1.
  n->p_key = *n->p;
  n->t_key = *n->t;
  n->xg_key = f->aeropt >= 2 ? *n->xg : -1.0;
  n->xu_key = f->aeropt == 3 ? *n->xu : -1.0;
}

thh_node *tfnodepti_(thh_node *n, double *p, double *t, int *fi) {
  return tfnodeptix_(n, p, t, fi, nullptr, nullptr);
}

thh_node *tfnodeptix_(thh_node *n, double *p, double *t, int *fi, double *xg, double *xu) {
  int index = *fi;
  // CheckedFluid may replace the index, so the node stores the local copy and *fi is not changed.
  th_fluid *f = tvk::th::CheckedFluid(index, &index);
  n->userptr = 0;
  n->fi = index;
  n->fluid = f;
  n->kind = 2;
  n->isentropic_temp_ind = -1;
  n->created = 0;
  n->name[0] = '\0';
  n->instance = -1;
  n->incomplete = 0;
  n->dp = n->dt = n->dxg = n->dxu = nullptr;
  // A node on the caller's stack starts with indeterminate contents, so its keys must be reset
  // before any comparison.
  EmptyCache(n);
  n->pinit = *p;
  n->tinit = *t;
  n->p = p;
  n->t = t;
  if (xg) {
    n->xg = xg;
  } else {
    n->xg_own = f->xmair;
    // The pointer refers into the node itself: a copy made by assignment would still read the
    // original's storage.
    n->xg = &n->xg_own;
  }
  if (xu) {
    n->xu = xu;
  } else {
    // xu gets a valid target and value before tfxueq_ receives the node.
    n->xu_own = 0.0;
    n->xu = &n->xu_own;
    n->xu_own = tfxueq_(n);
  }
  return n;
}

// This and tftid_ return the cache keys, the state of the last refresh, whereas the two fraction
// queries below read the live variables.
double tfpid_(double *id) { return NodeOfId(id, "tfpid_")->p_key; }
double tftid_(double *id) { return NodeOfId(id, "tftid_")->t_key; }
double tfxgid_(double *id) { return *NodeOfId(id, "tfxgid_")->xg; }
double tfxuid_(double *id) { return *NodeOfId(id, "tfxuid_")->xu; }
double tfxueqid_(double *id) { return tfxueq_(NodeOfId(id, "tfxueqid_")); }
int tffinodeid_(double *id) { return NodeOfId(id, "tffinodeid_")->fi; }
thh_node *tfgetnode_(double *id) { return NodeOfId(id, "tfgetnode_"); }

double tfxgnode_(thh_node *node) { return *node->xg; }
double tfnode_get_xg_(thh_node *node) { return *node->xg; }
double tfxunode_(thh_node *node) { return *node->xu; }
double tfnode_get_xu_(thh_node *node) { return *node->xu; }
double tfnode_get_p_(thh_node *node) { return *node->p; }
double tfnode_get_t_(thh_node *node) { return *node->t; }
double tfnode_get_pinit_(thh_node *node) { return node->pinit; }
double tfnode_get_tinit_(thh_node *node) { return node->tinit; }
th_fluid *tfnode_get_fluid_(thh_node *node) { return node->fluid; }
int tfnode_get_fi_(thh_node *node) { return node->fi; }
int tfnode_get_instance_(thh_node *node) { return node->instance; }
char *tfnode_get_name_(thh_node *node) { return node->name; }
intptr_t tfnode_get_userptr_(thh_node *node) { return node->userptr; }
void tfnode_set_userptr_(thh_node *node, intptr_t value) { node->userptr = value; }
// The derivative setters need tfsetnodeadd_ to have bound their pointers, which are null in a new
// node.
void tfnode_set_dp_(thh_node *node, double value) { *node->dp = value; }
void tfnode_set_dt_(thh_node *node, double value) { *node->dt = value; }
void tfnode_set_dxg_(thh_node *node, double value) { *node->dxg = value; }
void tfnode_set_dxu_(thh_node *node, double value) { *node->dxu = value; }

int tfgetmode_(int *fi) {
  const th_fluid *f = tvk::th::DefinedFluid(*fi);
  // The fallback -1 lies outside modes 1 to 5, so tfregisternode2_ turns it into status 2.
  if (f) return f->thh_mode;
  tvk::th::RetrievalError("tfgetmode", *fi);
  return -1;
}

int tfgetinittemp_(int *fi) {
  const th_fluid *f = tvk::th::DefinedFluid(*fi);
  if (f) return f->inittemp;
  tvk::th::RetrievalError("tfgetinittemp", *fi);
  return -1;
}

double tfgetambt_(int *fi) {
  const th_fluid *f = tvk::th::DefinedFluid(*fi);
  if (f) return f->ambt;
  tvk::th::RetrievalError("tfgetambt", *fi);
  return 20.0;
}

int tfenableState_(double *variable) { return enableState_(variable, &kEnable); }
int tfdisableState_(double *variable) { return enableState_(variable, &kDisable); }

// The user's function takes precedence. With scavtype 1 all gas is undissolved; otherwise it is
// theta times xg, so theta 0.4 and xg 0.001 give 0.0004.
double tfxueq_(thh_node *node) {
  const th_fluid *f = node->fluid;
  if (f->userdnode_xueq) return f->userdnode_xueq(node);
  if (f->scavtype == 1) return *node->xg;
  if (f->scavtype == 3) thh_reset_pvap_(node->t, &node->fi);
  return tftheta_(node) * *node->xg;
}

void tfmanagetemp_(double *p, double *t_out, double *p0, double *t0, int *fi) {
  int index = *fi;
  const th_fluid *f = tvk::th::CheckedFluid(index, &index);
  // With inittemp 1 the fluid's pref and ambt replace the caller's base state. In a mode without a
  // computed temperature, t_out is left untouched.
  const bool global = f->inittemp == 1;
  const double baseP = global ? f->pref : *p0;
  const double baseT = global ? f->ambt : *t0;
  double T = 0.0;
  if (ComputedTemperature(f, index, *p, baseP, baseT, &T)) *t_out = T;
}

void tftisonode_(thh_node *node) {
  const th_fluid *f = node->fluid;
  if (f->thh_mode == 2) {
    *node->t = tftsnode_(node);
    return;
  }
  // Passing pref as base pressure has no effect here: mode 2 has already returned and modes 3 to 5
  // ignore that argument.
  const double T0 = f->inittemp == 1 ? f->ambt : node->tinit;
  double T = 0.0;
  if (ComputedTemperature(f, node->fi, *node->p, f->pref, T0, &T)) *node->t = T;
}

void UpdateNodeTemp(thh_node *node) {
  // The node holds its pressure in Pa, as every law does.
  tfmanagetemp_(node->p, node->t, &node->pinit, &node->tinit, &node->fi);
}

int tfmanagetemps_(int *fi) {
  InitGlobalThhNodesIfNecessary();
  NodeTable *table = Table();
  if (!firstc_()) {
    int index = *fi;
    const th_fluid *f = tvk::th::CheckedFluid(index, &index);
    // Only these modes depend on the pressure; in modes 3 and 5 the temperature is constant.
    if (f->thh_mode == 2 || f->thh_mode == 4) {
      for (int i = 0; i < table->count; ++i) {
        thh_node *n = &table->nodes[i];
        if (n->kind == 2 && n->fi == index && !n->incomplete) UpdateNodeTemp(n);
      }
    }
  }
  // Covers nodes of every fluid, and the first call too, so the next cache check of each
  // recomputes.
  for (int i = 0; i < table->count; ++i) ResetKey(&table->nodes[i]);
  return table->count;
}

// Unlike tfmanagetemps_, updates complete nodes of any kind and fluid and leaves the cache keys
// alone.
int tfmanagetemps2_(void) {
  InitGlobalThhNodesIfNecessary();
  NodeTable *table = Table();
  if (firstc_()) return table->count;
  for (int i = 0; i < table->count; ++i) {
    thh_node *n = &table->nodes[i];
    if (n->incomplete) continue;
    const th_fluid *f = tfgetfluid_(&n->fi);
    if (f && (f->thh_mode == 2 || f->thh_mode == 4)) UpdateNodeTemp(n);
  }
  return table->count;
}

}  // extern "C"
