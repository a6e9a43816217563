#!/usr/bin/python3
"""A tank tilted all at once, and its free surface sloshing: the height of
the surface near each end wall over time, plotted with matplotlib.

    PYTHONPATH=build/python examples/tilted-tank.py [--out docs/tilted-tank.png]
                                                   [--tilt 10] [--seconds 6]

The tank is examples/sloshing-tank.json: 1.6 m long, 0.4 m wide, filled 0.35 m deep.
Its liquid first settles upright for --settle seconds; then the tank is
turned by --tilt degrees about z and the liquid, level in the tank but no
longer in the world, sloshes towards the world's level. Every 0.02 s the
surface is polygonised, turned back into the tank's frame and its height
above the floor taken 0.2 m in from each end wall (the highest vertex
within 3 cm of that line). The plot shows both heights and the level the
liquid tends to; standard output gives the sloshing period, from the
times the two ends cross each other's level, against linear theory for a
rectangular tank: omega^2 = g k tanh(k d), k = pi / L.
"""

import argparse
import math
import os
import sys

import numpy as np

import lumeq

HERE = os.path.dirname(os.path.abspath(__file__))
LENGTH = 1.6  # the tank's inner length, from sloshing-tank.json
FLOOR = -0.5  # the tank's floor in its own frame: a unit cube scaled to height 1
PROBE = LENGTH / 2 - 0.2  # where the heights are taken, from the tank's middle
BAND = 0.03


def heights(simulation, turn):
    """The surface's height above the floor at -PROBE and +PROBE along the
    tank, in the tank's frame."""
    vertices = simulation.surface().vertices.astype(np.float64) @ turn  # world to tank: the inverse turn
    result = []
    for x in (-PROBE, PROBE):
        near = np.abs(vertices[:, 0] - x) < BAND
        result.append(vertices[near, 1].max() - FLOOR if near.any() else math.nan)
    return result


def sloshing_period(times, offset):
    """Twice the mean time between the crossings of `offset` (the ends'
    difference in height less its difference at rest) through zero, over
    the swings that still reach a fifth of the first; smoothed over 0.1 s
    first, so that ripples do not count. NaN before two such crossings."""
    window = max(1, int(round(0.1 / (times[1] - times[0])))) if len(times) > 1 else 1
    smooth = np.convolve(offset, np.ones(window) / window, mode="same")
    crossings = [i for i in range(len(smooth) - 1) if smooth[i] * smooth[i + 1] < 0]
    at = [times[i] - smooth[i] * (times[i + 1] - times[i]) / (smooth[i + 1] - smooth[i]) for i in crossings]
    kept = at[:1]
    for n in range(1, len(crossings)):
        if np.max(np.abs(smooth[crossings[n - 1]:crossings[n] + 1])) < 0.2 * abs(offset[0]):
            break
        kept.append(at[n])
    return 2 * float(np.mean(np.diff(kept))) if len(kept) >= 2 else math.nan


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(HERE, "..", "docs", "tilted-tank.png"))
    parser.add_argument("--tilt", type=float, default=8.0, help="degrees about z")
    parser.add_argument("--settle", type=float, default=1.5, help="seconds upright first")
    parser.add_argument("--seconds", type=float, default=6.0, help="seconds to follow after the tilt")
    arguments = parser.parse_args()

    simulation = lumeq.Simulation(os.path.join(HERE, "sloshing-tank.json"))
    dt = simulation.parameters["longest_step"]
    g = -simulation.parameters["gravity"][1]
    simulation.step(round(arguments.settle / dt))
    # The depth the liquid settled to, which a liquid as compressible as
    # this one holds below the depth it was poured to.
    upright = np.eye(3)
    depth = float(np.mean(heights(simulation, upright)))

    angle = math.radians(arguments.tilt)
    simulation.tilt(arguments.tilt, (0, 0, 1))
    # Rows are the tank's axes in the world: a world point times this
    # matrix is the point in the tank's frame.
    turn = np.array([[math.cos(angle), -math.sin(angle), 0.0],
                     [math.sin(angle), math.cos(angle), 0.0],
                     [0.0, 0.0, 1.0]])
    start = simulation.time
    times, left, right = [], [], []
    every = max(1, round(0.02 / dt))
    while simulation.time - start < arguments.seconds:
        times.append(simulation.time - start)
        a, b = heights(simulation, turn)
        left.append(a)
        right.append(b)
        simulation.step(every)
    times, left, right = np.array(times), np.array(left), np.array(right)

    # Level in the world: the surface drops by tan(tilt) per metre along
    # the tank towards +x (the end that went up), about the middle.
    level_left = depth + PROBE * math.tan(angle)
    level_right = depth - PROBE * math.tan(angle)

    period = sloshing_period(times, (left - right) - (level_left - level_right))
    k = math.pi / LENGTH
    theory = 2 * math.pi / math.sqrt(g * k * math.tanh(k * depth))

    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    axes.plot(times, left, label=f"{PROBE:.1f} m left of the middle", color="tab:blue")
    axes.plot(times, right, label=f"{PROBE:.1f} m right of the middle", color="tab:orange")
    axes.axhline(level_left, color="tab:blue", linestyle="--", linewidth=0.8, label="level in the tilted tank")
    axes.axhline(level_right, color="tab:orange", linestyle="--", linewidth=0.8)
    axes.axhline(depth, color="grey", linestyle=":", linewidth=0.8, label="level before the tilt")
    axes.set_xlabel("time after the tilt (s)")
    axes.set_ylabel("surface above the tank's floor (m)")
    axes.set_title(f"{simulation.name}: tilted {arguments.tilt:g}°, {simulation.particle_count} particles; "
                   f"period {period:.2f} s (linear theory {theory:.2f} s)")
    axes.legend(loc="center right", fontsize="small")
    axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(arguments.out)

    print(f"frames={len(times)} depth={depth:.3f} period={period:.3f} theory={theory:.3f} out={arguments.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
