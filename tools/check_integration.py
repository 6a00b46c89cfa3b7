#!/usr/bin/env python3
"""Checks the service's integration files against each other and against the interface.

The VINTF manifest fragment and the framework compatibility-matrix fragment must be well-formed
and name the package, the latest frozen version and the instance that the .aidl files, the
interface library and the service's code use; the init .rc must run the path where Android.bp
installs the binary and name the instance it serves; service_contexts must label that instance
and file_contexts that path, with types that the policy declares for the purpose. Every module of
every Android.bp that links the interface library links its latest version; the aidl_interface
names an owner; the library reaches include/ through its headers module, which the README's
device steps name. AOSP's service fuzzer is a vendor cc_fuzz of service_fuzzer_defaults that
links the library and calls fuzzService; every cc_fuzz names whom to tell of a crash. The README's policy macros (and the policy's own) take attributes that
sepolicy/ declares; its device steps install tpctl for debug builds only, push to /vendor only
after a remount that reboots, and run the acceptance test as root.

Usage: tools/check_integration.py [--root DIR]   (DIR: the repository, by default this one)
Prints one line per fault and exits 1 if there is any.
"""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

INTERFACE = "ITouchscreen"
LIBRARY = "vendor.zelvo.hardware.tp.impl"
HEADERS = "vendor.zelvo.hardware.tp.impl-headers"
TPCTL = "tpctl"
SERVICE_FUZZER = "vendor.zelvo.hardware.tp-service_fuzzer"
README = "README.md"


class Checker:
    def __init__(self, root):
        self.root = root
        self.faults = []

    def fault(self, where, text):
        self.faults.append(f"{where}: {text}")

    def read(self, path):
        try:
            with open(os.path.join(self.root, path), encoding="utf-8") as f:
                return f.read()
        except OSError as e:
            self.fault(path, f"cannot read: {e.strerror}")
            return None

    def xml(self, path):
        text = self.read(path)
        if text is None:
            return None
        try:
            return ET.fromstring(text)
        except ET.ParseError as e:
            self.fault(path, f"not well-formed XML: {e}")
            return None

    def expect(self, where, what, found, wanted):
        if found != wanted:
            self.fault(where, f"{what} is {found!r}, expected {wanted!r}")


def strip_bp_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def bp_module(text, module_type):
    """The body of the first module of this type in an Android.bp, or None."""
    m = re.search(r"^" + re.escape(module_type) + r"\s*\{(.*?)^\}", text, re.S | re.M)
    return m.group(1) if m else None


def bp_modules(text):
    """[(type, name, body)] of every top-level module of an Android.bp, comments left out."""
    return [(m.group(1), bp_string(m.group(2), "name"), m.group(2))
            for m in re.finditer(r"^(\w+)\s*\{(.*?)^\}", strip_bp_comments(text), re.S | re.M)]


def bp_named(text, name):
    """The body of the module of this name in an Android.bp, or None."""
    return next((body for _, n, body in bp_modules(text) if n == name), None)


def android_bp_files(c):
    """Every Android.bp of the repository, tracked or new (not ignored), as git lists them."""
    try:
        out = subprocess.run(["git", "-C", c.root, "ls-files", "--cached", "--others",
                              "--exclude-standard", "--", "Android.bp", "*/Android.bp"],
                             capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        c.fault(c.root, f"cannot list the Android.bp files with git: {e}")
        return []
    return sorted(set(f for f in out.splitlines() if os.path.basename(f) == "Android.bp"))


def bp_string(body, prop):
    m = re.search(r"^\s*" + prop + r':\s*"([^"]*)"', body, re.M)
    return m.group(1) if m else None


def bp_list(body, prop):
    m = re.search(r"^\s*" + prop + r":\s*\[(.*?)\]", body, re.S | re.M)
    return re.findall(r'"([^"]*)"', m.group(1)) if m else None


def bp_bool(body, prop):
    m = re.search(r"^\s*" + prop + r":\s*(true|false)", body, re.M)
    return m.group(1) == "true" if m else None


def interface_facts(c):
    """(package, version) from the .aidl sources and the frozen API."""
    src = f"aidl/vendor/zelvo/hardware/tp/{INTERFACE}.aidl"
    text = c.read(src)
    package = None
    if text is not None:
        m = re.search(r"^package\s+([\w.]+)\s*;", text, re.M)
        package = m.group(1) if m else None
        if package is None:
            c.fault(src, "no package declaration")
        if not re.search(r"@VintfStability\s+interface\s+" + INTERFACE + r"\b", text):
            c.fault(src, f"{INTERFACE} is not a @VintfStability interface")
    version = None
    if package is not None:
        api = os.path.join("aidl", "aidl_api", package)
        try:
            frozen = sorted(int(d) for d in os.listdir(os.path.join(c.root, api)) if d.isdigit())
        except OSError:
            frozen = []
        if not frozen:
            c.fault(api, "no frozen version")
        else:
            version = frozen[-1]
        bp = c.read("aidl/Android.bp")
        if bp is not None and version is not None:
            body = bp_module(strip_bp_comments(bp), "aidl_interface") or ""
            c.expect("aidl/Android.bp", "name", bp_string(body, "name"), package)
            c.expect("aidl/Android.bp", "stability", bp_string(body, "stability"), "vintf")
            if f'version: "{version}"' not in body:
                c.fault("aidl/Android.bp", f"versions_with_info lacks version {version}")
            # A vendor interface without one fails inside a soong_namespace and is taken for
            # the platform's own by the freeze tooling.
            if not bp_string(body, "owner"):
                c.fault("aidl/Android.bp", "aidl_interface names no owner")
    return package, version


def check_code(c, package, version, instance):
    stub = "host/src/TouchscreenInterface.cpp"
    text = c.read(stub)
    if text is not None:
        m = re.search(INTERFACE + r'::descriptor\s*=\s*"([^"]*)"', text)
        c.expect(stub, f"{INTERFACE}::descriptor", m.group(1) if m else None,
                 f"{package}.{INTERFACE}")
    code = "server/TouchscreenService.cpp"
    text = c.read(code)
    if text is not None:
        m = re.search(r'::descriptor\)\s*\+\s*"/([^"]*)"', text)
        c.expect(code, "the instance it publishes", m.group(1) if m else None, instance)
    for bp in android_bp_files(c):
        text = c.read(bp)
        if text is None:
            continue
        for _, name, body in bp_modules(text):
            for lib, n in re.findall(r'"(' + re.escape(package) + r'-V(\d+)-ndk)"', body):
                c.expect(bp, f"the interface library of {name}", lib,
                         f"{package}-V{version}-ndk")


def check_manifest(c, path, package, version, instance):
    root = c.xml(path)
    if root is None:
        return
    c.expect(path, "root element", root.tag, "manifest")
    c.expect(path, "manifest type", root.get("type"), "device")
    hals = root.findall("hal")
    if len(hals) != 1:
        c.fault(path, f"{len(hals)} <hal> elements, expected 1")
        return
    hal = hals[0]
    c.expect(path, "hal format", hal.get("format"), "aidl")
    c.expect(path, "hal name", hal.findtext("name"), package)
    c.expect(path, "hal version", hal.findtext("version"), str(version))
    c.expect(path, "hal fqname", hal.findtext("fqname"), f"{INTERFACE}/{instance}")


def check_matrix(c, path, package, version, instance):
    root = c.xml(path)
    if root is None:
        return
    c.expect(path, "root element", root.tag, "compatibility-matrix")
    c.expect(path, "matrix type", root.get("type"), "framework")
    hals = [h for h in root.findall("hal") if h.findtext("name") == package]
    if len(hals) != 1:
        c.fault(path, f"{len(hals)} <hal> elements name {package}, expected 1")
        return
    hal = hals[0]
    c.expect(path, "hal format", hal.get("format"), "aidl")
    versions = hal.findtext("version", "")
    m = re.fullmatch(r"\s*(\d+)(?:-(\d+))?\s*", versions)
    if not m or not int(m.group(1)) <= version <= int(m.group(2) or m.group(1)):
        c.fault(path, f"hal version {versions!r} does not take version {version}")
    interfaces = [i for i in hal.findall("interface") if i.findtext("name") == INTERFACE]
    if len(interfaces) != 1:
        c.fault(path, f"{len(interfaces)} <interface> elements name {INTERFACE}, expected 1")
    elif instance not in [i.text for i in interfaces[0].findall("instance")]:
        c.fault(path, f"{INTERFACE} has no instance {instance!r}")


def check_binary(c):
    """The installed path of the service binary and its init and VINTF files, from Android.bp."""
    bp = "server/Android.bp"
    text = c.read(bp)
    if text is None:
        return None, [], []
    body = bp_module(strip_bp_comments(text), "cc_binary")
    if body is None:
        c.fault(bp, "no cc_binary")
        return None, [], []
    name = bp_string(body, "name")
    c.expect(bp, "vendor", bp_bool(body, "vendor"), True)
    c.expect(bp, "relative_install_path", bp_string(body, "relative_install_path"), "hw")
    rcs = bp_list(body, "init_rc") or []
    xmls = bp_list(body, "vintf_fragments") or []
    if len(rcs) != 1:
        c.fault(bp, f"init_rc lists {rcs}, expected one .rc")
    if len(xmls) != 1:
        c.fault(bp, f"vintf_fragments lists {xmls}, expected one manifest fragment")
    for f in rcs + xmls:
        if not os.path.isfile(os.path.join(c.root, "server", f)):
            c.fault(bp, f"{f} does not exist")
    return f"/vendor/bin/hw/{name}", ["server/" + f for f in rcs], ["server/" + f for f in xmls]


def check_rc(c, path, binary, instance_name):
    text = c.read(path)
    if text is None:
        return
    services = re.findall(r"^service\s+(\S+)\s+(\S+)", text, re.M)
    if len(services) != 1:
        c.fault(path, f"{len(services)} services, expected 1")
        return
    c.expect(path, "the path the service runs", services[0][1], binary)
    if not re.search(r"^\s+class\s+hal\b", text, re.M):
        c.fault(path, "the service is not of class hal")
    interfaces = re.findall(r"^\s+interface\s+aidl\s+(\S+)", text, re.M)
    c.expect(path, "the aidl interfaces it serves", interfaces, [instance_name])


def context_lines(c, path):
    text = c.read(path)
    if text is None:
        return []
    lines = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            fields = line.split()
            m = re.fullmatch(r"u:object_r:(\w+):s0", fields[-1])
            if not m:
                c.fault(path, f"bad context in {line!r}")
                continue
            lines.append((fields[0], m.group(1)))
    return lines


def policy_files(c):
    """{path: text} of the policy files of sepolicy/vendor (the .te files and attributes)."""
    files = {}
    folder = os.path.join(c.root, "sepolicy", "vendor")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".te") or name == "attributes":
            path = os.path.join("sepolicy", "vendor", name)
            files[path] = c.read(path) or ""
    return files


def policy_types(c):
    """{type: [attributes]} and the init_daemon_domain / add_service calls of sepolicy/vendor."""
    types, daemons, added = {}, [], []
    for path, text in policy_files(c).items():
        for t, attrs in re.findall(r"^type\s+(\w+)\s*((?:,\s*\w+\s*)*);", text, re.M):
            types[t] = re.findall(r"\w+", attrs)
        daemons += re.findall(r"^init_daemon_domain\((\w+)\)", text, re.M)
        added += re.findall(r"^add_service\((\w+),\s*(\w+)\)", text, re.M)
    if not types:
        c.fault("sepolicy/vendor", "declares no type")
    return types, daemons, added


def policy_names(c):
    """(every name that sepolicy/vendor declares, the HAL attributes that hal_attribute makes)."""
    types, _, _ = policy_types(c)
    names, hals = set(types), set()
    for text in policy_files(c).values():
        names.update(re.findall(r"^attribute\s+(\w+)\s*;", text, re.M))
        for hal in re.findall(r"^hal_attribute\((\w+)\)", text, re.M):
            hals.add("hal_" + hal)
            names.update({"hal_" + hal, f"hal_{hal}_client", f"hal_{hal}_server"})
    return names, hals


# Policy macros whose second argument is a HAL attribute (hal_foo, as hal_attribute(foo) makes
# it): they append _client or _server to it themselves.
HAL_DOMAIN_MACROS = ("hal_client_domain", "hal_server_domain")
POLICY_MACROS = HAL_DOMAIN_MACROS + ("hal_attribute", "hal_attribute_service", "add_service",
                                     "binder_call", "binder_use", "init_daemon_domain")


def check_macro_lines(c, path, text, names, hals):
    """Each policy macro in text takes attributes that sepolicy/ declares. Names of other
    policies (a client's domain, platform types) are the device's and not checked; placeholders
    such as <client domain> neither."""
    pattern = r"\b(" + "|".join(POLICY_MACROS) + r")\(([^()]*)\)"
    for line in text.splitlines():
        for macro, args in re.findall(pattern, line):
            args = [a.strip() for a in args.split(",")]
            if macro in HAL_DOMAIN_MACROS:
                if len(args) != 2 or args[1] not in hals:
                    c.fault(path, f"{macro}({', '.join(args)}): the second argument must be a "
                            f"HAL attribute that sepolicy/ declares ({', '.join(sorted(hals))})")
                continue
            if macro == "hal_attribute":
                if any("hal_" + a not in hals for a in args):
                    c.fault(path, f"hal_attribute({', '.join(args)}) is not sepolicy/'s")
                continue
            for a in args:
                ours = any(a == h or a.startswith(h + "_") for h in hals)
                if ours and a not in names:
                    c.fault(path, f"{macro}({', '.join(args)}): {a} is not declared in sepolicy/")


def check_policy(c, package, instance, binary):
    types, daemons, added = policy_types(c)
    name = f"{package}.{INTERFACE}/{instance}"
    labels = [t for n, t in context_lines(c, "sepolicy/vendor/service_contexts") if n == name]
    if len(labels) != 1:
        c.fault("sepolicy/vendor/service_contexts", f"{len(labels)} lines label {name}")
    else:
        t = labels[0]
        attrs = types.get(t)
        if attrs is None:
            c.fault("sepolicy/vendor/service_contexts", f"type {t} is not declared")
        elif not {"hal_service_type", "service_manager_type"} <= set(attrs):
            c.fault("sepolicy/vendor", f"{t} is not a hal_service_type and service_manager_type")
        if not any(s == t for _, s in added):
            c.fault("sepolicy/vendor", f"nothing may add_service {t}")
    if binary is None:
        return
    labels = [t for p, t in context_lines(c, "sepolicy/vendor/file_contexts")
              if re.fullmatch(p, binary)]
    if len(labels) != 1:
        c.fault("sepolicy/vendor/file_contexts", f"{len(labels)} lines label {binary}")
        return
    t = labels[0]
    if "exec_type" not in types.get(t, []):
        c.fault("sepolicy/vendor/file_contexts", f"{t} is not a declared exec_type")
    if not any(d + "_exec" == t and d in types for d in daemons):
        c.fault("sepolicy/vendor", f"no init_daemon_domain for a domain whose exec type is {t}")


def check_headers(c):
    """The headers module exports include/ for device modules, and the library uses it."""
    text = c.read("Android.bp")
    if text is None:
        return
    headers = bp_named(text, HEADERS)
    if headers is None:
        c.fault("Android.bp", f"no cc_library_headers {HEADERS}")
    else:
        c.expect("Android.bp", f"{HEADERS} export_include_dirs",
                 bp_list(headers, "export_include_dirs"), ["include"])
        c.expect("Android.bp", f"{HEADERS} vendor", bp_bool(headers, "vendor"), True)
    library = bp_named(text, LIBRARY)
    if library is None:
        c.fault("Android.bp", f"no module {LIBRARY}")
        return
    for prop in ("header_libs", "export_header_lib_headers"):
        if HEADERS not in (bp_list(library, prop) or []):
            c.fault("Android.bp", f"{LIBRARY} lacks {HEADERS} in {prop}")


def bp_block(body, prop):
    """The body of a nested block (prop: { ... }) of a module, or None."""
    m = re.search(r"^([ \t]*)" + prop + r":\s*\{(.*?)^\1\}", body, re.S | re.M)
    return m.group(2) if m else None


def check_fuzzers(c, package, version):
    """AOSP's service fuzzer in the shape the fuzzing infrastructure runs, and an owner for every
    fuzzer."""
    found = False
    for bp in android_bp_files(c):
        text = c.read(bp)
        if text is None:
            continue
        for kind, name, body in bp_modules(text):
            if kind != "cc_fuzz":
                continue
            config = bp_block(body, "fuzz_config")
            if not (bp_list(config or "", "cc") or []):
                c.fault(bp, f"{name} names nobody to tell of a crash (fuzz_config cc)")
            if name != SERVICE_FUZZER:
                continue
            found = True
            if "service_fuzzer_defaults" not in (bp_list(body, "defaults") or []):
                c.fault(bp, f"{name} is not of the defaults service_fuzzer_defaults")
            c.expect(bp, f"{name} vendor", bp_bool(body, "vendor"), True)
            libs = (bp_list(body, "shared_libs") or []) + (bp_list(body, "static_libs") or [])
            for lib in (LIBRARY, f"{package}-V{version}-ndk"):
                if lib not in libs:
                    c.fault(bp, f"{name} does not link {lib}")
            srcs = bp_list(body, "srcs") or []
            if len(srcs) != 1:
                c.fault(bp, f"{name} has sources {srcs}, expected one")
                continue
            src = os.path.join(os.path.dirname(bp), srcs[0])
            code = c.read(src)
            if code is not None and not re.search(
                    r"android::fuzzService\(\s*\w+->asBinder\(\)\.get\(\),\s*"
                    r"FuzzedDataProvider\(data,\s*size\)\)", code):
                c.fault(src, "does not call android::fuzzService(service->asBinder().get(), "
                        "FuzzedDataProvider(data, size))")
    if not found:
        c.fault("Android.bp", f"no cc_fuzz {SERVICE_FUZZER}")


def code_paragraphs(text):
    """The code blocks of a Markdown text (lines indented by 4 or more), split at blank lines."""
    paragraphs = re.split(r"\n\s*\n", text)
    return [p for p in paragraphs if p.strip() and all(re.match(r"    ", l)
                                                       for l in p.splitlines() if l.strip())]


def check_readme(c, names, hals):
    text = c.read(README)
    if text is None:
        return
    check_macro_lines(c, README, text, names, hals)
    # tpctl is a root tool for debug builds: never in a user build's image.
    packages = re.findall(r"^\s*(PRODUCT_PACKAGES\w*)\s*\+?:?=([^\n#]*)", text, re.M)
    if any(v == "PRODUCT_PACKAGES" and TPCTL in l.split() for v, l in packages):
        c.fault(README, f"{TPCTL} is in PRODUCT_PACKAGES, not PRODUCT_PACKAGES_DEBUG")
    if not any(v == "PRODUCT_PACKAGES_DEBUG" and TPCTL in l.split() for v, l in packages):
        c.fault(README, f"no PRODUCT_PACKAGES_DEBUG line installs {TPCTL}")
    if not re.search(r'header_libs:\s*\[\s*"' + re.escape(HEADERS) + '"', text):
        c.fault(README, f"the device module steps do not say header_libs: [\"{HEADERS}\"]")
    for block in code_paragraphs(text):
        lines = [re.sub(r"#.*", "", line) for line in block.splitlines()]
        for i, line in enumerate(lines):
            before = "\n".join(lines[:i])
            # The first remount of a verified device only turns verity off.
            if re.search(r"\badb push\s+\S+\s+/vendor\b", line) and not (
                    re.search(r"\badb root\b", before) and re.search(r"\badb remount\b", before)
                    and re.search(r"\badb (reboot|remount -R)\b", before)):
                c.fault(README, f"{line.strip()!r} without adb root, adb remount and a reboot "
                        "before it")
            # As shell the test finds the service but may not call it.
            if re.search(r"\badb shell\s+/data/local/tmp/", line) and not re.search(
                    r"\badb root\b", before):
                c.fault(README, f"{line.strip()!r} without adb root before it")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    args = parser.parse_args()
    c = Checker(os.path.abspath(args.root))
    package, version = interface_facts(c)
    instance = "default"
    if package is not None and version is not None:
        check_code(c, package, version, instance)
        binary, rcs, manifests = check_binary(c)
        for rc in rcs:
            check_rc(c, rc, binary, f"{package}.{INTERFACE}/{instance}")
        for manifest in manifests:
            check_manifest(c, manifest, package, version, instance)
        check_matrix(c, "server/framework_compatibility_matrix.xml", package, version, instance)
        check_policy(c, package, instance, binary)
        check_fuzzers(c, package, version)
    names, hals = policy_names(c)
    for path, text in policy_files(c).items():
        check_macro_lines(c, path, text, names, hals)
    check_headers(c)
    check_readme(c, names, hals)
    for f in c.faults:
        print(f)
    if c.faults:
        print(f"integration files: {len(c.faults)} fault(s)", file=sys.stderr)
        return 1
    print("integration files: consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
