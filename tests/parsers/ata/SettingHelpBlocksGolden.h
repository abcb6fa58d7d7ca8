/*
 * Holds the expected help output of a set of command-line options as raw strings, which a test
 * compares with GetHelp() by plain string equality, so one lost trailing blank or newline fails
 * it. The text begins straight after the opening parenthesis and ends with an empty line before
 * the closing delimiter, so neither of those may be moved. In the Arguments tables the length of
 * the argument name and the width of the text column add up to 66. The first text line of an
 * argument is followed by a padded blank line, and a further padded line closes the argument. The
 * constants are inline, so several source files can include them and share one object for each.
 */
#pragma once

#include <string>

namespace SettingParsersTest
{

// The help blocks of the single-setting and table options, whole. Lines keep their trailing
// blanks: the tables pad every cell to its column.

inline const std::string ErrorRecoveryControlHelp = R"GOLDEN(-error_recovery_control [timer] [value]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's current error read and write recovery timers. 

    Arguments                                                                
   --------------------------------------------------------------------------
    [timer]    -  (Optional) Display the selected drive's current error      
                  recovery time value for the specified timer. Supported     
                  values are: read_timer and write_timer.                    
                                                                             
                                                                             
    [value]    -  (Optional) Write the given value to the selected drive's   
                  error recovery timer. Must specify a [timer]. Value must be
                  a decimal integer literal and is in 100ms units.           
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -error_recovery_control                                     
    -drive_index 1 -error_recovery_control read_timer                          
    -drive_index 1 -error_recovery_control write_timer 5                       

)GOLDEN";

// The name here is 20 characters long, which leaves 46 columns for the text. The line for value 3
// fills them exactly up to "immediate", so "test" moves down. The line for value 4 has 39
// characters up to "do", and " immediate" would make it 49, so it breaks one word earlier. Wrapped
// words start in the text column without further indent. The padded blank line after value 0 is
// the one that follows the first text line of an argument; the other values follow one another
// directly. The option declares two blanks after "interval," in its description, and the layout
// folds them to the single one seen here.
inline const std::string PliTestTimeIntervalHelp = R"GOLDEN(-pli_test_time_interval [test_time_interval]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's PLI test time interval, and option flag.      

    Arguments                                                                
   --------------------------------------------------------------------------
    [test_time_interval]    -  0: stop interval testing, no immediate test   
                                                                             
                               1: stop interval testing, do immediate test   
                               2: test every hour (60 minutes), do immediate 
                               test                                          
                               3: test every day (1440 minutes), do immediate
                               test                                          
                               4: test every 3 days (4320 minutes), do       
                               immediate test                                
                               5: test every 7 days (10080 minutes), do      
                               immediate test                                
                               6: test every 14 days (20160 minutes), do     
                               immediate test                                
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -pli_test_time_interval                                     
    -drive_index 1 -pli_test_time_interval 2                                   
    -drive_index 1 -pli_test_time_interval 5 -volatile                         

)GOLDEN";

// A name of six characters leaves 60 columns of text, one more than a name of seven, and the rule
// under Arguments is one dash longer to match. The name is followed by five blanks instead of
// four, so the text still starts in the same column as beside [timer] or [state]. "ATA:
// Unconstrained. Power will be limited by maximum budget" takes 59 columns, and " only." would
// make 65, so that word wraps. The "0 -", "1 -" and "2 -" lines are entries of their own, not
// prefixes of the text below them. The drive name is spelled out here, so a change of the parser's
// DualVolumeName constant must be repeated in this block by hand.
inline const std::string PowerGovernorModeHelp = R"GOLDEN(-pg_mode [mode]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's power governor mode.                          

    Arguments                                                                 
   ---------------------------------------------------------------------------
    [mode]     -  (Optional) Set the power governor mode. Valid mode values   
                  are: 0, 1, 2.                                               
                                                                              
                  0 -                                                         
                  ATA: Unconstrained. Power will be limited by maximum budget 
                  only.                                                       
                  NVMe: 25W                                                   
                  Vexel SSD Merrowick X8: 40W for 8 Lane Slot power           
                  1 -                                                         
                  ATA: Typical (7W).                                          
                  NVMe: 20W                                                   
                  Vexel SSD Merrowick X8: 35W for 8 Lane Slot power           
                  2 -                                                         
                  ATA: Low (5W).                                              
                  NVMe: 10W                                                   
                  Vexel SSD Merrowick X8: 25W for 8 Lane Slot power           
                                                                              

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -pg_mode                                                    
    -drive_index 1 -pg_mode 2                                                  

)GOLDEN";

// The seven-character name leaves 59 text columns, and no line here needs to wrap: the longest,
// for value 1, takes 52 and is padded with seven blanks. Only the first value is set apart by a
// padded blank line, because it is the argument's first text line. The values 1 to 3 listed here
// are the same ones that the range test for this option accepts, so a change of the range touches
// both places.
inline const std::string WriteCacheStateHelp = R"GOLDEN(-wc_state [state]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's write cache state, and option flag.           

    Arguments                                                                
   --------------------------------------------------------------------------
    [state]    -  1 - write cache state is determined by Set Features.       
                                                                             
                  2 - write cache state is enabled.                          
                  3 - write cache state is disabled.                         
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -wc_state                                                   
    -drive_index 1 -wc_state 3                                                 
    -drive_index 1 -wc_state 1 -volatile                                       

)GOLDEN";

// With a name of nine characters the text column is 57 wide, and the sentence about 0xFF fills it
// to the last column, so that line has no trailing blanks. One more character in the sentence
// would push "access." to a new line and add a row to the block. The first sentence pair breaks
// after "8-bit" at 54 columns, since " value." would need 61.
inline const std::string SmBusAddressHelp = R"GOLDEN(-smbus_address [address]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's SM bus address.                               

    Arguments                                                                
   --------------------------------------------------------------------------
    [address]    -  (Optional) Set the SM Bus Address. Address is an 8-bit   
                    value. Range: 0x01, 0xFF                                 
                                                                             
                    0xFF -                                                   
                    An address of 0xFF (255) disables the SM Bus ASIC access.
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -smbus_address                                              
    -drive_index 1 -smbus_address 106                                          

)GOLDEN";

// This description is long enough to wrap. Its column is 75 wide, the text up to "option" takes
// 74, and " flag." would make 80, so the last word gets a padded line of its own. As with the
// other six-character name, the argument text has 60 columns and the lower rule is one dash longer
// than usual. The range and the -volatile note are two separate text entries, which is why a
// padded blank line stands between them. The double blank that the option declares after "time,"
// is folded to one here.
inline const std::string TempLoggingIntervalHelp = R"GOLDEN(-temp_logging_interval [time]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's temperature logging interval time, and option 
    flag.                                                                      

    Arguments                                                                 
   ---------------------------------------------------------------------------
    [time]     -  (Optional) Set the selected drives temperature logging      
                  interval time in minutes. 1 <= time <= 65535.               
                                                                              
                  Use -volatile to cause the temperature logging interval to  
                  revert to default value or to the last non-volatile setting 
                  after power cycle.                                          
                                                                              

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -temp_logging_interval                                      
    -drive_index 1 -temp_logging_interval 2                                    
    -drive_index 1 -temp_logging_interval 5 -volatile                          

)GOLDEN";

// The bracketed choice counts as the argument's name, blanks and bar included: 18 characters,
// which leaves 48 columns for the text. The argument has a single text line, so the padded blank
// that follows a first line and the one that closes the argument stand together, giving two in a
// row. Both must stay, though they look like a slip.
inline const std::string Word47Help = R"GOLDEN(-word47 [disable | enable]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's status of Identify Device Word 47.            

    Arguments                                                                
   --------------------------------------------------------------------------
    [disable | enable]    -  (Optional) Enable or Disable Word 47            
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -word47                                                     
    -drive_index 1 -word47 enable                                              
    -drive_index 1 -word47 disable                                             

)GOLDEN";

// The description is exactly 75 characters long and fills its column, so it is the one line of
// that section without trailing blanks; one more character would wrap it. The argument carries no
// explanation: its single declared text line is empty. The layout still prints the name, the dash
// and a padded empty cell, and then the same two padded lines as after any single text line.
inline const std::string WriteCacheReorderingStateHelp = R"GOLDEN(-wc_reordering_state [enable OR disable]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the selected drive's write cache reordering state, and option flag.

    Arguments                                                                
   --------------------------------------------------------------------------
    [enable OR disable]    -                                                 
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -wc_reordering_state                                        
    -drive_index 1 -wc_reordering_state enable                                 
    -drive_index 1 -wc_reordering_state disable -volatile                      

)GOLDEN";

// An option without arguments gets no Arguments section at all, not an empty one, and its title
// line is the bare option name. The Description section is followed directly by the empty line and
// the Example section. The test expects the type Flag for this block, where the options with an
// argument are expected to be Optional.
inline const std::string ReadPhySettingsHelp = R"GOLDEN(-read_phy_settings

    Description                                                                
   ----------------------------------------------------------------------------
    Display selected drive's PHY Settings.                                     

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -read_phy_settings                                          

)GOLDEN";

// The wording is "Display selected drive's", without the article that several other blocks have.
// The difference comes from the option's declared text, which is checked on its own as well, so
// making the sentences uniform here would fail the comparison.
inline const std::string EmStatusHelp = R"GOLDEN(-em_status

    Description                                                                
   ----------------------------------------------------------------------------
    Display selected drive's Endurance Manager status data.                    

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -em_status                                                  

)GOLDEN";

// The shape is that of the other blocks without arguments: title, description and a single
// example, which is the option name alone after the drive selection. The description is padded to
// the same 75 columns even though there is no second column beside it.
inline const std::string HdaTempHelp = R"GOLDEN(-hda_temp

    Description                                                                
   ----------------------------------------------------------------------------
    Display selected drive's HDA Temperature data.                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -hda_temp                                                   

)GOLDEN";

// Nothing in this text refers to a selected drive, but the example still starts with -drive_index
// 1, because the test builds the expected examples of all options with that prefix. A different
// example here would also have to change the option's own declaration.
inline const std::string PhyCountersHelp = R"GOLDEN(-phy_counters

    Description                                                                
   ----------------------------------------------------------------------------
    Display the PHY Counters data to the screen.                               

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -phy_counters                                               

)GOLDEN";

// The name takes ten characters, so the text column has 56. The first line holds 54 up to "Data";
// " is" would make 57, one too many, so it wraps there and two blanks of padding remain. The
// option declares two blanks after "(Optional)", which the layout folds to one, so this block
// cannot show whether the declared text still has both. The single text line is followed by two
// padded lines, as in the other blocks with one entry.
inline const std::string SmartHelp = R"GOLDEN(-smart [filename]

    Description                                                                
   ----------------------------------------------------------------------------
    Display selected drive's SMART data to the screen.                         

    Arguments                                                                
   --------------------------------------------------------------------------
    [filename]    -  (Optional) Save the SMART data to the given file. Data  
                     is saved in CSV format.                                 
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -smart                                                      
    -drive_index 1 -smart smartData.csv                                        

)GOLDEN";

} // namespace SettingParsersTest
