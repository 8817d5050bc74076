#!/usr/bin/env python3
"""Checks a model VTK file and its electrode file with VTK's own legacy reader.

Usage: vtk_check.py EXPECT.json

EXPECT names the two files and what they must hold:
  model, electrodes   the two paths
  points              the number of model points (absent: not checked)
  values              the resistivity of every cell, in block order
  electrode_points    [[x, y, z], ...] in file order
  on_top              true: every electrode lies on the model's top surface

Exit 0 when every check holds, 1 with the failures listed, 77 when VTK cannot be imported.
"""
import json
import sys

try:
    from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
    from vtkmodules.vtkFiltersVerdict import vtkCellSizeFilter
    from vtkmodules.vtkCommonDataModel import VTK_HEXAHEDRON, VTK_VERTEX
except ImportError as error:
    print(f"VTK's Python module cannot be imported ({error}); install python3-vtk9")
    sys.exit(77)


def read(path):
    reader = vtkUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0:
        raise SystemExit(f"VTK cannot read {path}")
    return reader.GetOutput()


def main():
    with open(sys.argv[1]) as f:
        expect = json.load(f)
    failures = []
    model = read(expect["model"])
    values = expect["values"]
    n = len(values)
    if "points" in expect and model.GetNumberOfPoints() != expect["points"]:
        failures.append(f"{model.GetNumberOfPoints()} points, expected {expect['points']}")
    if model.GetNumberOfCells() != n:
        failures.append(f"{model.GetNumberOfCells()} cells, expected {n}")
    kinds = {model.GetCellType(c) for c in range(model.GetNumberOfCells())}
    if kinds != {VTK_HEXAHEDRON}:
        failures.append(f"cell types {sorted(kinds)}, expected only {VTK_HEXAHEDRON}")

    sizes = vtkCellSizeFilter()
    sizes.SetInputData(model)
    sizes.ComputeVolumeOn()
    sizes.Update()
    volume = sizes.GetOutput().GetCellData().GetArray("Volume")
    bad = [c for c in range(volume.GetNumberOfTuples()) if not volume.GetValue(c) > 0]
    if bad:
        failures.append(f"{len(bad)} cells without a positive volume, first {bad[0]}")

    res = model.GetCellData().GetArray("Resistivity")
    if res is None:
        failures.append("no Resistivity cell data")
    else:
        low, high = res.GetRange()
        if abs(low - min(values)) > 1e-4 * abs(min(values)) or abs(high - max(values)) > 1e-4 * abs(max(values)):
            failures.append(f"Resistivity range {low} .. {high}, expected {min(values)} .. {max(values)}")
        wrong = [c for c in range(min(n, res.GetNumberOfTuples()))
                 if abs(res.GetValue(c) - values[c]) > 1e-4 * abs(values[c])]
        if wrong:
            c = wrong[0]
            failures.append(f"{len(wrong)} cells with another value, first {c}: {res.GetValue(c)} for {values[c]}")

    electrodes = read(expect["electrodes"])
    wanted = expect["electrode_points"]
    if electrodes.GetNumberOfPoints() != len(wanted):
        failures.append(f"{electrodes.GetNumberOfPoints()} electrode points, expected {len(wanted)}")
    if electrodes.GetNumberOfCells() != len(wanted) or any(
            electrodes.GetCellType(c) != VTK_VERTEX for c in range(electrodes.GetNumberOfCells())):
        failures.append("the electrodes are not one vertex each")
    points = model.GetPoints()
    for k in range(min(len(wanted), electrodes.GetNumberOfPoints())):
        p = electrodes.GetPoint(k)
        if any(abs(p[a] - wanted[k][a]) > 1.5e-3 for a in range(3)):
            failures.append(f"electrode {k} at {p}, expected {wanted[k]}")
        if expect.get("on_top"):
            top = max((points.GetPoint(i)[2] for i in range(points.GetNumberOfPoints())
                       if abs(points.GetPoint(i)[0] - p[0]) < 1e-3 and abs(points.GetPoint(i)[1] - p[1]) < 1e-3),
                      default=None)
            if top is None or abs(top - p[2]) > 2e-3:
                failures.append(f"electrode {k} at height {p[2]}, the model's surface there is at {top}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


sys.exit(main())
