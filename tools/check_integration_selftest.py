#!/usr/bin/env python3
"""Runs tools/check_integration.py on copies of the repository's files: the copy as it is must
pass, and each copy with one fault put in must fail, naming the file at fault. Each copy is a git
work tree of its own (nothing committed), where the check lists the Android.bp files."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
FILES = ["README.md", "host/src/TouchscreenInterface.cpp", "fuzz/service/ServiceFuzzer.cpp"]
FOLDERS = ["aidl", "server", "sepolicy", "sim"]

MANIFEST = "server/vendor.zelvo.hardware.tp-service.xml"
MATRIX = "server/framework_compatibility_matrix.xml"
RC = "server/vendor.zelvo.hardware.tp-service.rc"
SIM_RC = "sim/vendor.zelvo.hardware.tp-service.sim.rc"
SIM_BP = "sim/Android.bp"

# (what is wrong, file, text to replace (None: a new file), replacement, the file the check must
# name)
FAULTS = [
    ("manifest not well-formed", MANIFEST, "</hal>", "</hal", MANIFEST),
    ("manifest version", MANIFEST, "<version>1</version>", "<version>2</version>", MANIFEST),
    ("manifest package", MANIFEST, "<name>vendor.zelvo.hardware.tp</name>",
     "<name>vendor.zelvo.hardware.touch</name>", MANIFEST),
    ("manifest instance", MANIFEST, "ITouchscreen/default", "ITouchscreen/main", MANIFEST),
    ("matrix interface", MATRIX, "<name>ITouchscreen</name>", "<name>ITouch</name>", MATRIX),
    ("matrix version", MATRIX, "<version>1</version>", "<version>2-3</version>", MATRIX),
    ("matrix instance", MATRIX, "<instance>default</instance>", "<instance>x</instance>", MATRIX),
    ("rc path", RC, "/vendor/bin/hw/vendor.zelvo.hardware.tp-service\n",
     "/vendor/bin/vendor.zelvo.hardware.tp-service\n", RC),
    ("rc class", RC, "class hal", "class main", RC),
    ("rc interface", RC, "interface aidl vendor.zelvo.hardware.tp.ITouchscreen/default",
     "interface aidl vendor.zelvo.hardware.tp.ITouchscreen/main", RC),
    ("binary renamed", "server/Android.bp", 'name: "vendor.zelvo.hardware.tp-service"',
     'name: "vendor.zelvo.hardware.touch-service"', RC),
    ("binary not in hw", "server/Android.bp", 'relative_install_path: "hw"',
     'relative_install_path: "bin"', "server/Android.bp"),
    ("code publishes another instance", "server/TouchscreenService.cpp", '"/default"',
     '"/primary"', "server/TouchscreenService.cpp"),
    ("stand-in descriptor", "host/src/TouchscreenInterface.cpp",
     '"vendor.zelvo.hardware.tp.ITouchscreen"', '"vendor.zelvo.hardware.tp.ITouch"',
     "host/src/TouchscreenInterface.cpp"),
    ("interface library version", "server/Android.bp", "vendor.zelvo.hardware.tp-V1-ndk",
     "vendor.zelvo.hardware.tp-V2-ndk", "server/Android.bp"),
    ("service_contexts instance", "sepolicy/vendor/service_contexts", "ITouchscreen/default",
     "ITouchscreen/other", "sepolicy/vendor/service_contexts"),
    ("service type undeclared", "sepolicy/vendor/service.te", "type hal_zelvo_tp_service,",
     "type hal_zelvo_tp_svc,", "sepolicy/vendor/service_contexts"),
    ("file_contexts path", "sepolicy/vendor/file_contexts", r"tp-service", r"tp-server",
     "sepolicy/vendor/file_contexts"),
    ("exec type of another domain", "sepolicy/vendor/hal_zelvo_tp_default.te",
     "init_daemon_domain(hal_zelvo_tp_default)", "init_daemon_domain(hal_other)",
     "sepolicy/vendor"),
    ("tpctl's interface library version", "tpctl/Android.bp",
     "vendor.zelvo.hardware.tp-V1-ndk", "vendor.zelvo.hardware.tp-V2-ndk",
     "tpctl/Android.bp"),
    ("an Android.bp not yet in git, linking another version", "extra/Android.bp", None,
     'cc_binary {\n    name: "extra",\n    shared_libs: ["vendor.zelvo.hardware.tp-V2-ndk"],\n}\n',
     "extra/Android.bp"),
    ("service fuzzer without its defaults", "fuzz/service/Android.bp",
     '"service_fuzzer_defaults",', "", "fuzz/service/Android.bp"),
    ("service fuzzer not a vendor module", "fuzz/service/Android.bp", "vendor: true,",
     "vendor: false,", "fuzz/service/Android.bp"),
    ("service fuzzer without the library", "fuzz/service/Android.bp",
     '"vendor.zelvo.hardware.tp.impl",', "", "fuzz/service/Android.bp"),
    ("service fuzzer renamed", "fuzz/service/Android.bp",
     'name: "vendor.zelvo.hardware.tp-service_fuzzer"', 'name: "tp_fuzzer"', "Android.bp"),
    ("service fuzzer calls no driver", "fuzz/service/ServiceFuzzer.cpp", "android::fuzzService(",
     "fuzzAnything(", "fuzz/service/ServiceFuzzer.cpp"),
    ("a fuzzer that names nobody", "fuzz/Android.bp", 'cc: ["zelvo"],', "", "fuzz/Android.bp"),
    ("aidl_interface without owner", "aidl/Android.bp", 'owner: "zelvo",', "",
     "aidl/Android.bp"),
    ("library without its headers module", "Android.bp",
     'header_libs: ["vendor.zelvo.hardware.tp.impl-headers"]',
     'header_libs: ["libhardware_headers"]', "Android.bp"),
    ("client macro with the short attribute", "README.md",
     "hal_client_domain(<client domain>, hal_zelvo_tp)",
     "hal_client_domain(<client domain>, zelvo_tp)", "README.md"),
    ("service type that nothing may add", "sepolicy/vendor/hal_zelvo_tp.te",
     "hal_attribute_service(hal_zelvo_tp, hal_zelvo_tp_service)", "", "sepolicy/vendor"),
    ("server domain that may not call itself", "sepolicy/vendor/hal_zelvo_tp_default.te",
     "allow hal_zelvo_tp_default self:binder call;", "", "sepolicy/vendor"),
    ("policy macro with an undeclared attribute", "sepolicy/vendor/hal_zelvo_tp.te",
     "binder_call(hal_zelvo_tp_client, hal_zelvo_tp_server)",
     "binder_call(hal_zelvo_tp_clients, hal_zelvo_tp_server)", "sepolicy/vendor/hal_zelvo_tp.te"),
    ("device steps without the headers module", "README.md",
     'header_libs: ["vendor.zelvo.hardware.tp.impl-headers"]',
     'header_libs: ["libhardware_headers"]', "README.md"),
    ("tpctl in a user build", "README.md", "PRODUCT_PACKAGES_DEBUG += tpctl",
     "PRODUCT_PACKAGES += tpctl", "README.md"),
    ("push to /vendor without the reboot after the first remount", "README.md",
     "\n    adb reboot ", "\n    adb shell true ", "README.md"),
    ("acceptance test run as shell", "README.md", "    adb root\n    m VtsHal", "    m VtsHal",
     "README.md"),
    ("refusal names another manifest fragment", "server/TouchscreenService.cpp",
     'kManifestFragment = "vendor.zelvo.hardware.tp-service.xml"', 'kManifestFragment = "tp.xml"',
     "server/TouchscreenService.cpp"),
    ("bring-up rc defines another service", SIM_RC, "service vendor.zelvo.hardware.tp-service ",
     "service vendor.zelvo.hardware.tp-sim ", SIM_RC),
    ("bring-up rc without override", SIM_RC, "    override\n", "", SIM_RC),
    ("bring-up rc drops an option of the shipped one", SIM_RC, "    group system input\n", "",
     SIM_RC),
    ("bring-up rc plays a file nothing installs", SIM_RC,
     "/vendor/etc/touchscreen/bringup.scenario", "/data/local/tmp/bringup.scenario", SIM_RC),
    ("bring-up rc read before the shipped one", SIM_BP,
     'src: "vendor.zelvo.hardware.tp-service.sim.rc",',
     'src: "vendor.zelvo.hardware.tp-service.sim.rc",\n    filename: "tp-sim.rc",', SIM_BP),
    ("bring-up rc not in /vendor/etc/init", SIM_BP, 'sub_dir: "init"', 'sub_dir: "rc"', SIM_BP),
    ("scenario installed from a missing file", SIM_BP, 'src: "bringup.scenario"',
     'src: "missing.scenario"', SIM_BP),
    ("bring-up lines install a module the tree lacks", "README.md",
     "tp-service.sim.rc touchscreen.sim-bringup.scenario\n",
     "tp-service.sim.rc touchscreen.sim-demo.scenario\n", "README.md"),
    ("bring-up lines install the panel's module", "README.md",
     "PRODUCT_PACKAGES += vendor.zelvo.hardware.tp-service touchscreen.sim\n",
     "PRODUCT_PACKAGES += vendor.zelvo.hardware.tp-service touchscreen.default\n", "README.md"),
    ("bring-up restarts another service", "README.md",
     "adb shell start vendor.zelvo.hardware.tp-service\n", "adb shell start tp-service\n",
     "README.md"),
]


def android_bp_files():
    out = subprocess.run(["git", "-C", TOP, "ls-files", "--cached", "--others",
                          "--exclude-standard", "--", "Android.bp", "*/Android.bp"],
                         capture_output=True, text=True, check=True).stdout
    return [f for f in out.splitlines() if os.path.basename(f) == "Android.bp"]


def copy_tree(dest, bps):
    for d in FOLDERS:
        shutil.copytree(os.path.join(TOP, d), os.path.join(dest, d))
    for f in FILES + bps:
        os.makedirs(os.path.join(dest, os.path.dirname(f)), exist_ok=True)
        shutil.copy(os.path.join(TOP, f), os.path.join(dest, f))
    subprocess.run(["git", "init", "-q", dest], check=True)


def run(root):
    return subprocess.run([sys.executable, os.path.join(HERE, "check_integration.py"), "--root",
                           root], capture_output=True, text=True)


def main():
    failures = 0
    bps = android_bp_files()
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        copy_tree(clean, bps)
        result = run(clean)
        if result.returncode != 0:
            print(f"FAIL clean copy: {result.stdout}{result.stderr}")
            failures += 1
        for i, (what, path, old, new, named) in enumerate(FAULTS):
            root = os.path.join(tmp, str(i))
            copy_tree(root, bps)
            full = os.path.join(root, path)
            if old is None:
                os.makedirs(os.path.dirname(full), exist_ok=True)
                text = new
            else:
                with open(full, encoding="utf-8") as f:
                    text = f.read()
                if old not in text:
                    print(f"FAIL {what}: {old!r} is not in {path}")
                    failures += 1
                    continue
                text = text.replace(old, new, 1)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
            result = run(root)
            if result.returncode == 0 or not any(
                    line.startswith(named + ":") for line in result.stdout.splitlines()):
                print(f"FAIL {what}: check answered {result.returncode}:\n{result.stdout}")
                failures += 1
    if failures:
        print(f"check_integration selftest: {failures} failure(s)", file=sys.stderr)
        return 1
    print(f"check_integration selftest: clean copy and {len(FAULTS)} faults as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
