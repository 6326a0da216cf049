// Liquid properties of a thermal-hydraulic fluid by fluid index at a given
// state: pressure in Pa absolute, temperature in degrees Celsius, the fluid
// index as registered (all by address). Each evaluates the fluid with its
// own default gas content (its gas mass fraction at the reference state and
// the equilibrium undissolved fraction). The pneumatic gases call these for
// the liquid species they carry. An index that names no registered fluid
// ends the run with a message.
#pragma once

extern "C" {
double tfvspti_(double *p, double *T, int *fluid);     // specific volume, m3/kg
double tfalphapti_(double *p, double *T, int *fluid);  // volumetric expansion coefficient, 1/K
double tfbmpti_(double *p, double *T, int *fluid);     // bulk modulus, Pa
double tfmupti_(double *p, double *T, int *fluid);     // dynamic viscosity, Pa s
double tfcppti_(double *p, double *T, int *fluid);     // isobaric heat capacity, J/(kg K)
double tflampti_(double *p, double *T, int *fluid);    // thermal conductivity, W/(m K)
double tfhpti_(double *p, double *T, int *fluid);      // specific enthalpy, J/kg
double tfspti_(double *p, double *T, int *fluid);      // specific entropy, J/(kg K)
}
