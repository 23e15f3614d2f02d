// The facts about the machine that a report carries, so that reports from many machines can be
// told apart and merged.
#pragma once

#include <string>

namespace tools {

// Empty where unknown.
struct MachineFacts {
    std::string host, kernel, cpu;
    unsigned cores = 0;
    double tscHz = 0;
    std::string filesystem; // of the directory compared
    std::string device;     // its block device's model, where the system tells it
    std::string thp;        // transparent huge pages: "always", "madvise" or "never"
    std::string version;    // readrace's
    // A virtual machine's host may cache what its virtual disk serves, where no eviction here
    // reaches: 1 virtual, 0 not, -1 unknown.
    int isVirtual = -1;
    std::string hypervisor; // what it runs under, where virtual and known: "KVM", "Hyper-V"
    std::string virtualBy;  // who says so: "the processor", "the system" or both; not in reports
};

// What the processor and the system say of a hypervisor beneath the machine.
struct VirtualEvidence {
    int hypervisorBit = -1;    // CPUID leaf 1's hypervisor-present bit; -1 not asked
    std::string processorName; // HypervisorName of the signature, "" where none was read
    // 1 the system names a virtual platform; 0 it names a machine of its own (firmware tables
    // that name no virtual platform, Xen's dom0); -1 it says nothing (no tables, or not asked).
    int systemSays = -1;
    std::string systemName; // the platform it names: "QEMU", "VMware"
};

MachineFacts GatherMachineFacts(const std::string& directory, double ticksPerSecond);

// What only the system can tell: host, kernel, cores, file system, device and huge pages.
void GatherSystemFacts(const std::string& directory, MachineFacts* facts);

// What the system itself says (Linux: DMI tables, /sys/hypervisor); Windows says nothing here.
void AskSystemOfHypervisor(VirtualEvidence* evidence);

// The hypervisor that a CPUID signature (leaf 0x40000000's EBX, ECX, EDX) names: "KVM",
// "Hyper-V", "VMware"...; an unknown one's signature as printable text.
std::string HypervisorName(const char signature[12]);

// The virtual platform that DMI's system vendor and product name: "QEMU", "VMware", "Amazon
// EC2"...; "" where they name none, as a bare-metal cloud instance's ("m5.metal") do not.
std::string VirtualPlatform(const std::string& vendor, const std::string& product);

// Whether the machine is virtual, under what and by whose word: virtual where the processor's
// hypervisor bit is set or the system names a virtual platform (a hypervisor may hide the bit).
// Hyper-V's and Xen's own root (Windows under virtualisation-based security, Xen's dom0) sees
// the bit too, so under those a system that names a machine of its own decides: not virtual.
void DecideVirtual(const VirtualEvidence& evidence, MachineFacts* facts);

// "; but this machine is virtual (KVM, as the processor reports): ..." for a report whose
// files were evicted before each run; "" where the machine is not known to be virtual.
std::string VirtualCacheCaveat(const MachineFacts& machine);

// "virtual machine (KVM)" for the machine line; "" where not known to be virtual.
std::string VirtualText(const MachineFacts& machine);

// "yes (KVM, as the processor reports)", "no", or "" where unknown: the page's answer.
std::string VirtualAnswer(const MachineFacts& machine);

// "host, CPU, 2 cores, ext4 on DEVICE, kernel, virtual machine (KVM), readrace 0.3.0": the line
// under a chart.
std::string MachineLine(const MachineFacts& machine);

// The transparent huge page setting in force: "always", "madvise" or "never"; "" where the
// system has no such setting or does not tell it.
std::string TransparentHugePages();

} // namespace tools
