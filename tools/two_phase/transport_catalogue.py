"""The three viscosity parameters of the built-in catalogue rows: the
Lennard-Jones size sigma (nm), energy eps/k (K) and the dilute-gas
coefficient c of the composite viscosity, whose dilute term is

    eta0 = c sqrt(T) / (sigma^2 Omega(T / (eps/k)))   Pa s

(slots other than 0, 7, 8, 9, 13 and 15). c carries the constant of the
fluid's published correlation and sqrt(M): c = K sqrt(M) 1e-6, with
K = 0.0266958 (5/16 sqrt(k M / (pi N_A)) for sigma in nm and micropascal
seconds) or the constant the correlations listed below use (0.021357, and
2.1357 for ammonia, whose reduced cross section exp(sum a_i ln(T*)^i)
starts with a_0 = 4.99318220).

Where a composite correlation was written with other Lennard-Jones values
than the fluid's current reference correlation (which the data folder
lists), the correlation's own values are taken: carbon dioxide (its
viscosity and conductivity correlations reduce T with eps/k = 251.196 K and
give eta0 = 1.00697 sqrt(T) / Omega micropascal seconds, so sigma is the
size that makes the Chapman-Enskog constant equal 1.00697) and methane
(sigma = 0.368 nm, eps/k = 174 K, eta0 = 10.50 sqrt(T/(eps/k)) sigma^2 /
(sigma^2 Omega) micropascal seconds).

Rows whose model needs no coefficient keep -1 there ("not given").
"""
import math

K_CHAPMAN_ENSKOG = 0.0266958

# Catalogue row -> K of its composite viscosity correlation.
DILUTE_CONSTANT = {
    2: K_CHAPMAN_ENSKOG,  # N2, Lemmon & Jacobsen (2004)
    3: K_CHAPMAN_ENSKOG,  # O2, Lemmon & Jacobsen (2004)
    7: 2.1357,            # NH3, Fenghour et al. (1995), with their reduced cross section
    11: K_CHAPMAN_ENSKOG,  # R125, Huber & Laesecke (2006)
    12: 0.021357,         # R134a, Huber, Laesecke & Perkins (2003)
    29: 0.021357,         # propane, Vogel et al. (1998)
    30: 0.021357,         # isobutane, Vogel et al. (2000)
    34: 0.021357,         # n-dodecane, Huber, Laesecke & Perkins (2004)
}

CO2_ROW = 4
CO2_EPSILON = 251.196
CO2_CONSTANT = 1.00697  # eta0 sqrt(T)-coefficient, micropascal seconds

CH4_ROW = 28
CH4_SIGMA = 0.368
CH4_EPSILON = 174.0
CH4_CONSTANT = 10.50  # micropascal seconds, times sqrt(T / (eps/k))


def viscosity_parameters(row, gen):
    """[sigma, eps/k, c] of catalogue row `row` whose general part is `gen`."""
    lj = gen.get("lj") if gen else None
    sigma, epsilon = (lj["sigma_nm"], lj["epsilon_over_k_K"]) if lj else (0, 0)
    c = -1
    if row == CO2_ROW:
        epsilon = CO2_EPSILON
        sigma = math.sqrt(K_CHAPMAN_ENSKOG * math.sqrt(gen["M"]) / CO2_CONSTANT)
        c = CO2_CONSTANT * sigma * sigma * 1e-6
    elif row == CH4_ROW:
        sigma, epsilon = CH4_SIGMA, CH4_EPSILON
        c = CH4_CONSTANT * sigma * sigma / math.sqrt(epsilon) * 1e-6
    elif row in DILUTE_CONSTANT:
        c = DILUTE_CONSTANT[row] * math.sqrt(gen["M"]) * 1e-6
    return [sigma, epsilon, c]
