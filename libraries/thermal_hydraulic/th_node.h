// Fluid nodes: where a submodel asks for liquid properties.
//
// A node binds one fluid (by its 1-based index) to the variables holding the
// local state: pressure [Pa], temperature [degC], total and undissolved gas
// mass fractions [kg/kg]. Table nodes live in the per-system node table
// (slot "THH_Nodes") and are addressed by a 0-based node id that submodels
// keep in a double; temporary nodes are filled on the caller's stack for one
// evaluation. Each node caches the densities, undissolved gas ratio,
// enthalpy and (kind 3) viscosities of its last refresh.
#pragma once

#include <cstdint>

#include "libraries/thermal_hydraulic/th_fluid.h"

extern "C" {

#define THH_NODE_NAME_LENGTH 63

typedef struct thh_node {
  intptr_t userptr;
  double *p;
  double pinit;
  double *t;
  double tinit;
  double *xg;
  double xg_own;
  double *xu;
  double xu_own;
  double *dp, *dt, *dxg, *dxu;
  int isentropic_temp_ind;
  int xuinit;
  th_fluid *fluid;
  int fi;
  char name[THH_NODE_NAME_LENGTH + 1];
  int instance;
  int kind;
  int created;
  int rho_ok, rholiq_ok, rhogas_ok, rhovap_ok, h_ok, mu_ok, nu_ok, theta_ok;
  double p_key, t_key, xg_key, xu_key;
  double rho, rholiq, rhogas, rhovap, mu, nu, h, theta;
  // Set when the registration ended with status 2: the node is not
  // completely bound and evaluating it by id is an error.
  int incomplete;
} thh_node;

// Node table.
void InitGlobalThhNodesIfNecessary(void);
void tffreethhnodes(int code, void *slot);
thh_node *GetThhNode(int id);
void tfcreatethhnode_(thh_node **node, int *id);
int tfcheckfluidpointers(void);

// Registration and per-step binding.
void tfregisternode2_(double *p, double *t, double *xg, double *xu, int *fi, int kind,
                      double *id_out, int *aeropt_expected, int *xuinit, int *status,
                      const char *name, int instance);
void tfregisternode2f_(double *p, double *t, double *xg, double *xu, int *fi, int *kind,
                       double *id_out, int *aeropt_expected, int *xuinit, int *status);
thh_node *tfregisternode_(double *p, double *t, int *fi);
void tfnodeupdate_(double *p, double *t, int *fi, double *id_in, double *id_out);
double tfexportnode_(double *p, double *t, double *xg, double *xu, double *id);
void tfsetnodeadd_(double *id, double *p, double *t, double *xg, double *xu, double *dp, double *dt,
                   double *dxg, double *dxu);
void tfcheckcompfp_(thh_node *node);

// Temporary nodes.
thh_node *tfnodepti_(thh_node *node, double *p, double *t, int *fi);
thh_node *tfnodeptix_(thh_node *node, double *p, double *t, int *fi, double *xg, double *xu);

// Queries by node id.
double tfpid_(double *id);
double tftid_(double *id);
double tfxgid_(double *id);
double tfxuid_(double *id);
double tfxueqid_(double *id);
int tffinodeid_(double *id);
thh_node *tfgetnode_(double *id);

// Queries and setters on a node.
double tfxgnode_(thh_node *node);
double tfnode_get_xg_(thh_node *node);
double tfxunode_(thh_node *node);
double tfnode_get_xu_(thh_node *node);
double tfnode_get_p_(thh_node *node);
double tfnode_get_t_(thh_node *node);
double tfnode_get_pinit_(thh_node *node);
double tfnode_get_tinit_(thh_node *node);
th_fluid *tfnode_get_fluid_(thh_node *node);
int tfnode_get_fi_(thh_node *node);
int tfnode_get_instance_(thh_node *node);
char *tfnode_get_name_(thh_node *node);
intptr_t tfnode_get_userptr_(thh_node *node);
void tfnode_set_userptr_(thh_node *node, intptr_t value);
void tfnode_set_dp_(thh_node *node, double value);
void tfnode_set_dt_(thh_node *node, double value);
void tfnode_set_dxg_(thh_node *node, double value);
void tfnode_set_dxu_(thh_node *node, double value);

// Fluid settings by index.
int tfgetmode_(int *fi);
int tfgetinittemp_(int *fi);
double tfgetambt_(int *fi);
int tfenableState_(double *variable);
int tfdisableState_(double *variable);

// Equilibrium and computed temperature.
double tfxueq_(thh_node *node);
void tfmanagetemp_(double *p, double *t_out, double *p0, double *t0, int *fi);
void tftisonode_(thh_node *node);
void UpdateNodeTemp(thh_node *node);
int tfmanagetemps_(int *fi);
int tfmanagetemps2_(void);
}

namespace tvk::th {
// The table node of an id given as a double: the id must be finite, inside
// the table and belong to a node whose registration completed; otherwise
// the run ends with a message naming the caller.
thh_node *NodeOfId(const double *id, const char *caller);
}  // namespace tvk::th
