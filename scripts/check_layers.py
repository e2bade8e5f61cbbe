#!/usr/bin/env python3
"""Shows that the build refuses includes that reach up a layer.

Each library sees only the header trees of itself and what it links. For every row below, a file of
the lower library is preprocessed with that file's own compile command: its own header must be found
and the higher layer's header must not. Then the picture of the controller's features in
docs/architecture.md must show exactly the features that src/CMakeLists.txt builds and the features
each links. Usage: check_layers.py <build directory>
"""
import json
import os
import re
import shlex
import subprocess
import sys

# (a source file of the lower library, a header of its own, a header it must not reach)
REFUSED = [
    ("src/text/unicode.cpp", "text/unicode.h", "settings/settings.h"),
    ("src/text/unicode.cpp", "text/unicode.h", "QString"),
    ("src/settings/store.cpp", "settings/store.h", "layout/positions.h"),
    ("src/settings/store.cpp", "settings/store.h", "menubar/bar_item.h"),
    ("src/layout/positions.cpp", "layout/positions.h", "menubar/scanner.h"),
    ("src/layout/positions.cpp", "layout/positions.h", "QString"),
    ("src/menubar/scanner.cpp", "menubar/scanner.h", "visibility/native_visibility.h"),
    ("src/menubar/scanner.cpp", "menubar/scanner.h", "platform/virtualmac/virtual_mac.h"),
    ("src/plist/plist_value.cpp", "plist/plist_value.h", "settings/settings.h"),
    ("src/visibility/menu_bar_switch_plan.cpp", "visibility/menu_bar_switch_plan.h", "visibility/native_visibility.h"),
    ("src/visibility/native_visibility.cpp", "visibility/native_visibility.h", "controller/app_controller.h"),
    ("src/visibility/native_visibility.cpp", "visibility/native_visibility.h", "platform/virtualmac/session.h"),
    ("src/platform/posix/posix_file_system.cpp", "platform/posix/posix_file_system.h", "platform/virtualmac/virtual_mac.h"),
    ("src/platform/virtualmac/session.cpp", "platform/virtualmac/session.h", "platform/virtualmac/view/menu_bar_strip.h"),
    ("src/platform/virtualmac/session.cpp", "platform/virtualmac/session.h", "menubar/scanner.h"),
    ("src/platform/virtualmac/session.cpp", "platform/virtualmac/session.h", "QObject"),
    ("src/updates/standard_updater.cpp", "updates/standard_updater.h", "updates_ui/about_updates.h"),
    ("src/updates/standard_updater.cpp", "updates/standard_updater.h", "QObject"),
    # The organizer reaches the network, archive and signature code only through the update helper.
    ("src/updates/standard_updater.cpp", "updates/standard_updater.h", "updates/https_client.h"),
    ("src/updates/standard_updater.cpp", "updates/standard_updater.h", "updates/bundle_archive.h"),
    ("src/app/program.cpp", "app/program.h", "updates/local_update_work.h"),
    ("src/app/program.cpp", "app/program.h", "updates/signatures.h"),
    ("src/drawer/collection_drawer.cpp", "drawer/collection_drawer.h", "controller/app_controller.h"),
    ("src/drawer/collection_drawer.cpp", "drawer/collection_drawer.h", "settings_window/settings_window.h"),
    ("src/settings_window/settings_window.cpp", "settings_window/settings_window.h", "controller/app_controller.h"),
    ("src/settings_window/settings_window.cpp", "settings_window/settings_window.h", "sheets/organization_sheet.h"),
    ("src/sheets/organization_sheet.cpp", "sheets/organization_sheet.h", "controller/app_controller.h"),
    ("src/sheets/organization_sheet.cpp", "sheets/organization_sheet.h", "layout/positions.h"),
    ("src/sheets/menu_bar_spacing_sheet.cpp", "sheets/menu_bar_spacing_sheet.h", "layout/positions.h"),
    ("src/layout/menu_bar_spacing.cpp", "layout/menu_bar_spacing.h", "QString"),
    ("src/updates_ui/about_updates.cpp", "updates_ui/about_updates.h", "controller/app_controller.h"),
    # A feature sees neither the controller that composes it nor a feature it does not link.
    ("src/features/status_reports.cpp", "features/status_reports.h", "controller/app_controller.h"),
    ("src/features/open_at_login.cpp", "features/open_at_login.h", "controller/app_controller.h"),
    ("src/features/open_at_login.cpp", "features/open_at_login.h", "features/configuration_files.h"),
    ("src/features/configuration_files.cpp", "features/configuration_files.h", "controller/app_controller.h"),
    ("src/features/configuration_files.cpp", "features/configuration_files.h", "features/open_at_login.h"),
    ("src/features/interactions.cpp", "features/interactions.h", "features/status_reports.h"),
    ("src/features/saved_changes.cpp", "features/saved_changes.h", "controller/app_controller.h"),
    ("src/features/saved_changes.cpp", "features/saved_changes.h", "features/drawer_on_hover.h"),
    ("src/features/drawer_on_hover.cpp", "features/drawer_on_hover.h", "controller/app_controller.h"),
    ("src/features/drawer_on_hover.cpp", "features/drawer_on_hover.h", "features/open_at_login.h"),
    ("src/features/scene_switching.cpp", "features/scene_switching.h", "controller/app_controller.h"),
    ("src/features/scene_switching.cpp", "features/scene_switching.h", "features/drawer_on_hover.h"),
    ("src/features/icons_that_do_not_fit.cpp", "features/icons_that_do_not_fit.h", "controller/app_controller.h"),
    ("src/features/icons_that_do_not_fit.cpp", "features/icons_that_do_not_fit.h", "features/saved_changes.h"),
    ("src/features/temporary_reveals.cpp", "features/temporary_reveals.h", "controller/app_controller.h"),
    ("src/features/temporary_reveals.cpp", "features/temporary_reveals.h", "features/opening_items.h"),
    ("src/features/opening_items.cpp", "features/opening_items.h", "controller/app_controller.h"),
    ("src/features/opening_items.cpp", "features/opening_items.h", "features/scene_switching.h"),
    ("src/features/profiles.cpp", "features/profiles.h", "controller/app_controller.h"),
    ("src/features/profiles.cpp", "features/profiles.h", "features/saved_changes.h"),
    ("src/features/collection_switches.cpp", "features/collection_switches.h", "controller/app_controller.h"),
    ("src/features/collection_switches.cpp", "features/collection_switches.h", "features/drawer.h"),
    ("src/features/program_updates.cpp", "features/program_updates.h", "controller/app_controller.h"),
    ("src/features/program_updates.cpp", "features/program_updates.h", "features/item_list.h"),
    ("src/features/drawer.cpp", "features/drawer.h", "controller/app_controller.h"),
    ("src/features/drawer.cpp", "features/drawer.h", "features/item_list.h"),
    ("src/features/item_list.cpp", "features/item_list.h", "controller/app_controller.h"),
    ("src/features/item_list.cpp", "features/item_list.h", "features/organization_sheets.h"),
    ("src/features/organization_sheets.cpp", "features/organization_sheets.h", "controller/app_controller.h"),
    ("src/features/organization_sheets.cpp", "features/organization_sheets.h", "features/new_icons.h"),
    ("src/features/new_icons.cpp", "features/new_icons.h", "controller/app_controller.h"),
    ("src/features/new_icons.cpp", "features/new_icons.h", "features/profiles.h"),
    ("src/features/menu_bar_spacing.cpp", "features/menu_bar_spacing.h", "controller/app_controller.h"),
    ("src/features/menu_bar_spacing.cpp", "features/menu_bar_spacing.h", "features/collection_switches.h"),
    ("src/features/added_applications.cpp", "features/added_applications.h", "controller/app_controller.h"),
    ("src/features/added_applications.cpp", "features/added_applications.h", "features/configuration_files.h"),
    ("src/features/menu_bar_scans.cpp", "features/menu_bar_scans.h", "controller/app_controller.h"),
    ("src/features/menu_bar_scans.cpp", "features/menu_bar_scans.h", "features/item_list.h"),
    ("src/features/menu_bar_scans.cpp", "features/menu_bar_scans.h", "QObject"),
    ("src/features/quitting.cpp", "features/quitting.h", "controller/app_controller.h"),
    ("src/features/quitting.cpp", "features/quitting.h", "features/settings_window_feature.h"),
    ("src/features/main_menu.cpp", "features/main_menu.h", "controller/app_controller.h"),
    ("src/features/main_menu.cpp", "features/main_menu.h", "features/settings_window_feature.h"),
    ("src/features/settings_window_feature.cpp", "features/settings_window_feature.h", "controller/app_controller.h"),
    ("src/features/settings_window_feature.cpp", "features/settings_window_feature.h", "features/new_icons.h"),
    ("src/controller/launch.cpp", "controller/app_controller.h", "app/program.h"),
    ("src/controller/launch.cpp", "controller/app_controller.h", "platform/virtualmac/virtual_mac.h"),
    ("src/controller/launch.cpp", "controller/app_controller.h", "platform/posix/posix_file_system.h"),
]


def preprocess(entry, header):
    words = shlex.split(entry["command"])
    if words and words[0].endswith("ccache"):
        words = words[1:]
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = True
            continue
        kept.append(word)
    include = f'#include "{header}"\n' if "/" in header else f"#include <{header}>\n"
    result = subprocess.run(kept + ["-E", "-x", "c++", "-", "-o", "/dev/null"], input=include, text=True,
                            cwd=entry["directory"], capture_output=True)
    return result.returncode == 0, result.stderr


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def features_built():
    """Each feature library in src/CMakeLists.txt and the features it links."""
    with open(os.path.join(ROOT, "src", "CMakeLists.txt"), encoding="utf-8") as file:
        text = file.read()
    built = {}
    for call in re.finditer(r"^\s*lilanbao_feature\((\w+)(.*?)\)\s*$", text, flags=re.M | re.S):
        links = call.group(2).split("LIBRARIES", 1)[1] if "LIBRARIES" in call.group(2) else ""
        built[call.group(1)] = set(re.findall(r"lilanbao_feature_(\w+)", links))
    return built


def features_drawn():
    """The picture in docs/architecture.md: a line per feature, `name ─→ what it links, …`; a long
    list goes on in lines of its own under the arrow (`│   more, …`)."""
    with open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8") as file:
        text = file.read()
    picture = text.split("<!-- features: begin -->", 1)[1].split("<!-- features: end -->", 1)[0]
    drawn = {}
    last = None
    for line in picture.splitlines():
        match = re.match(r"^\s*[├└]─ (\w+)\s*(?:─+→\s*(.*))?$", line)
        more = re.match(r"^\s*│\s+(\w.*)$", line)
        if match:
            last = match.group(1)
            drawn[last] = set()
            listed = match.group(2) or ""
        elif more and last:
            listed = more.group(1)
        else:
            continue
        drawn[last] |= {name.strip() for name in listed.split(",") if name.strip()}
    return drawn


def main():
    build = sys.argv[1]
    with open(f"{build}/compile_commands.json") as file:
        entries = json.load(file)
    failures = 0
    for source, own, refused in REFUSED:
        entry = next((e for e in entries if e["file"].endswith("/" + source)), None)
        if entry is None:
            print(f"FAIL {source}: not in compile_commands.json")
            failures += 1
            continue
        found, errors = preprocess(entry, own)
        if not found:
            print(f"FAIL {source}: its own {own} is not found:\n{errors}")
            failures += 1
            continue
        reached, _ = preprocess(entry, refused)
        print(f"FAIL {source} can include {refused}" if reached else f"ok   {source} cannot include {refused}")
        failures += reached
    print(f"{len(REFUSED) - failures} of {len(REFUSED)} edges refused")
    built, drawn = features_built(), features_drawn()
    for name in sorted(set(built) | set(drawn)):
        if built.get(name) != drawn.get(name):
            print(f"FAIL the features picture shows {name} → {sorted(drawn.get(name, []))}; the build links {sorted(built.get(name, []))}")
            failures += 1
    print(f"the features picture matches the build: {len(built)} features" if built == drawn else "the features picture differs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
