#!/usr/bin/env python3
"""Checks the service's integration files against each other and against the interface.

The VINTF manifest fragment and the framework compatibility-matrix fragment must be well-formed
and name the package, the latest frozen version and the instance that the .aidl files, the
interface library and the service's code use; the init .rc must run the path where Android.bp
installs the binary and name the instance it serves; service_contexts must label that instance
and file_contexts that path, with types that the policy declares for the purpose.

Usage: tools/check_integration.py [--root DIR]   (DIR: the repository, by default this one)
Prints one line per fault and exits 1 if there is any.
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

INTERFACE = "ITouchscreen"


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
    for bp in ("Android.bp", "server/Android.bp", "vts/Android.bp"):
        text = c.read(bp)
        if text is None:
            continue
        for lib in re.findall(r'"(' + re.escape(package) + r'-V(\d+)-ndk)"', text):
            c.expect(bp, lib[0], int(lib[1]), version)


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


def policy_types(c):
    """{type: [attributes]} and the init_daemon_domain / add_service calls of sepolicy/vendor."""
    types, daemons, added = {}, [], []
    folder = os.path.join(c.root, "sepolicy", "vendor")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith(".te"):
            continue
        text = c.read(os.path.join("sepolicy", "vendor", name)) or ""
        for t, attrs in re.findall(r"^type\s+(\w+)\s*((?:,\s*\w+\s*)*);", text, re.M):
            types[t] = re.findall(r"\w+", attrs)
        daemons += re.findall(r"^init_daemon_domain\((\w+)\)", text, re.M)
        added += re.findall(r"^add_service\((\w+),\s*(\w+)\)", text, re.M)
    if not types:
        c.fault("sepolicy/vendor", "declares no type")
    return types, daemons, added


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
    for f in c.faults:
        print(f)
    if c.faults:
        print(f"integration files: {len(c.faults)} fault(s)", file=sys.stderr)
        return 1
    print("integration files: consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
